/*
 * Decides how an issued ticket is output and builds the text form of it. print_ticket checks the
 * unit, puts the buffer on record 1 and asks ticket_output for the mode; it then either calls
 * print_data, which builds the page, saves it and passes it to the printer, or hands a layout and
 * its sources to the printer. The buffer tables and the constants in area 9 belong to the station,
 * and the functions here move their record pointers, so a caller must not count on its position in
 * them afterwards.
 */
#include "reports/text_ticket.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "core/station.h"
#include "data/default_layouts.h"
#include "data/layouts.h"
#include "reports/layout.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

const std::string kW1 = "\x1bW1";
const std::string kW0 = "\x1bW0";
const std::string kY1 = "\x1by1";
const std::string kY0 = "\x1by0";

// n must not be negative: the cast to an unsigned size would turn it into an enormous length.
std::string b(int n) { return std::string(std::size_t(n), ' '); }

bool blank(std::string_view s) { return xbase::trim(s).empty(); }

// Reads a print buffer's fields as the page prints them.
class Ticket {
 public:
  explicit Ticket(const xbase::Table& t) : t_(t) {}
  std::string text(const char* field) const { return t_.text(field); }
  xbase::Decimal num(const char* field) const { return t_.num(field); }
  xbase::Date date(const char* field) const { return t_.date(field); }

 private:
  // Held by reference, so the table must outlive this object, and a field read gives the record
  // the table stands on at that moment.
  const xbase::Table& t_;
};

// Strength below 160 or slump 10 marks a mix that may not be sold as standard concrete.
bool not_for_sale(const std::string& bhap) {
  // BHAP is read by fixed places counted from 1. In "25-210-12" the size is 25, the strength 210
  // and the slump 12, which is not marked; "25-150-12" is marked for its strength and "25-210-10"
  // for its slump.
  const xbase::Decimal strength = xbase::val(xbase::substr(bhap, 4, 3));
  const xbase::Decimal slump = xbase::val(xbase::substr(bhap, 8, 2));
  return strength < xbase::Decimal::from_int(160) || slump == xbase::Decimal::from_int(10);
}

}  // namespace

// Works out each field once and then places it in both copies. The tables are only read and their
// record pointers stay put, so the caller must have positioned both beforehand.
std::string text_ticket_page(const xbase::Table& buffer, const xbase::Table& hoching,
                             const xbase::Decimal& day_total) {
  const Ticket t(buffer);
  const std::string bhap = t.text("BHAP");
  const bool mark = not_for_sale(bhap);
  const std::string xmark = mark ? "XXXXXX" : b(4);
  const std::string label = mark ? xbase::cp949("비매품") : b(4);
  // str aligns to the right, so CODE 5 and NUGE1 12 print as " 5- 12" and the number keeps its six
  // places.
  const std::string number = xbase::str(t.num("CODE"), 2) + "-" + xbase::str(t.num("NUGE1"), 3);

  const xbase::Date date = t.date("DATE");
  // An empty date prints its places blank rather than a year 0.
  const std::string year = date.empty() ? b(4) : xbase::str(date.year, 4);
  const std::string month = date.empty() ? b(2) : xbase::str(date.month, 2);
  const std::string day = date.empty() ? b(2) : xbase::str(date.day, 2);

  const std::string customer = xbase::left(t.text("SAHO"), 30);
  const std::string hyun = xbase::trim(t.text("HYUN"));
  // HYUN and the site name share 30 bytes, the hyphen not counted: a HYUN of 12 bytes leaves 18
  // for the name. If HYUN fills all 30 or more, the name is dropped and left is not called with a
  // count of zero or less.
  const int room = 30 - int(hyun.size());
  const std::string site = hyun + "-" + (room > 0 ? xbase::left(t.text("S_HYUN"), room) : "");

  const std::string cno = t.text("CNO");
  const std::string name = t.text("NAME");
  const std::string time = t.text("TIME");
  const std::string hour = xbase::left(time, 2);
  const std::string minute = xbase::right(time, 2);
  const std::string volume = xbase::transform(t.num("LUBE"), "9,999.9");
  const std::string shipped = xbase::transform(t.num("NUGE2"), "9,999.9");

  // A mix with a blank size has no aggregate to name, so the word for mortar is printed in its
  // place.
  const std::string aggregate =
      blank(xbase::left(bhap, 2)) ? xbase::cp949("몰  탈") : xbase::left(t.text("GOL"), 6);
  const std::string strength = xbase::substr(bhap, 4, 3);
  const std::string slump = xbase::substr(bhap, 8, 2);
  const std::string size = xbase::substr(bhap, 1, 2);
  const std::string cement = t.text("SIMEN");

  const std::string pyo = hoching.text(data::hoching_field("표특"));
  const std::string shipper = hoching.text(data::hoching_field("출하자"));
  const std::string bno = t.text("BNO");
  const std::string moltal = t.text("MOLTAL");
  // Printed only for BNO 3 or 4 with a ratio present. MOLTAL "3" and MOLLUBE 1.5 give "몰탈 1:3",
  // three blanks, " 1.50" and the unit; otherwise the place is empty.
  const std::string mortar = (xbase::trim(bno) == "3" || xbase::trim(bno) == "4") && !blank(moltal)
                                 ? xbase::cp949("몰탈 1:") + moltal + b(3) +
                                       xbase::str(t.num("MOLLUBE"), 5, 2) + xbase::cp949("㎥")
                                 : std::string();
  const std::string honhwa = t.text("HONHWA");
  const std::string admixture =
      blank(honhwa) ? std::string() : xbase::cp949("혼화제:") + xbase::right(honhwa, 16);

  const std::string f_carno = t.text("F_CARNO");
  const std::string h_tel = t.text("H_TEL");
  // S_TEL steps in only when H_TEL is blank.
  const std::string telephone = blank(h_tel) ? t.text("S_TEL") : h_tel;

  std::string lines[kTextTicketLines + 1];  // 1-based; the lines not set stay empty
  // A column on the paper is the sum of the widths before it, so changing one run of blanks or one
  // field width moves everything to its right, the second copy included. Each enlarged stretch has
  // to be switched off again, or the blanks after it would print double width too.
  lines[1] = kW0 + b(4) + kW1 + xmark + kW0 + b(60) + kW1 + xmark;
  lines[2] = kW0 + b(4) + kW1 + label + kW0 + b(35) + kW1 + number + kW0 + b(9) + kW1 + label +
             kW0 + b(38) + kW1 + number + kW0;
  lines[4] = kW0 + b(45) + kW1 + year + kW0 + b(2) + kW1 + month + kW0 + b(2) + kW1 + day + kW0 +
             b(50) + kW1 + year + kW0 + b(2) + kW1 + month + kW0 + b(2) + kW1 + day + kW0;
  const std::string damsol = xbase::cp949("담솔");
  lines[5] = kW0 + kY1 + b(3) + customer + b(24) + damsol + b(13) + customer + b(24) + damsol + kY0;
  lines[6] = kW0 + kY1 + b(33) + site + b(39) + site + kY0;
  lines[7] = kW0 + b(33) + kW1 + cno + kW0 + b(6) + kW1 + name + kW0 + kW0 + b(39) + kW1 + cno +
             kW0 + b(6) + kW1 + name + kW0;
  lines[9] = kW0 + b(38) + kW1 + hour + kW0 + b(11) + kW1 + minute + kW0 + kW0 + b(49) + kW1 +
             hour + kW0 + b(11) + kW1 + minute + kW0;
  lines[12] = kW0 + b(26) + kW1 + volume + kW0 + b(12) + kW1 + shipped + kW0 + kW0 + b(29) + kW1 +
              volume + kW0 + b(12) + kW1 + shipped + kW0;
  const std::string mix = kW1 + aggregate + kW0 + b(3) + kW1 + strength + kW0 + kW0 + b(3) + kW1 +
                          slump + kW0 + kW0 + b(6) + kW1 + size + kW0 + kW0 + b(7) + cement + kW0;
  lines[16] = kW0 + b(11) + mix + kW0 + b(8) + mix;
  lines[20] = kW0 + b(13) + kW1 + pyo + kW0 + b(13) + kW1 + mortar + kW0 + b(22) + kW1 + pyo + kW0 +
              b(13) + kW1 + mortar + kW0;
  lines[21] = kW0 + b(13) + kW1 + admixture + kW0 + b(21) + kW1 + admixture + kW0;
  lines[23] = kW0 + b(53) + kW1 + shipper + kW0 + b(51) + kW1 + shipper + kW0;
  const std::string prev = xbase::cp949("(A밧차") + f_carno + xbase::cp949("호 다음)");
  // The two copies differ on this line: the left one goes on with the serial number and the day
  // total, where 123.5 prints as "123.500", and the right one has the telephone instead.
  lines[34] = kW0 + b(3) + prev + xbase::cp949(" 납품서일련번호 ") + xbase::str(t.num("CONO"), 3) +
              xbase::cp949("당일계=") + xbase::str(day_total, 7, 3) + kW0 + b(17) + prev + kW1 +
              telephone + kW0;

  std::string page;
  // Unset lines are sent as bare line feeds. With no form feed in the page, the full count of 48
  // is what brings the paper to the start of the next ticket.
  for (int i = 1; i <= kTextTicketLines; ++i) {
    page += lines[i];
    page += '\n';
  }
  return page;
}

int print_buffer_area(std::string_view which) {
  if (which.empty()) return 14;
  if (which == "2") return 17;
  if (which == "3") return 18;
  throw keld::Error("no print buffer '" + std::string(which) + "' (expected \"\", \"2\" or \"3\")");
}

namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing comes before the test because buffered bytes may only reach the disk then. A stream
  // that never opened is still in its failed state here, so both cases end in the same error.
  out.close();
  if (!out) {
    throw keld::Error("cannot write the ticket page " + path.string() + ": " +
                      std::strerror(errno));
  }
}

xbase::Table& constants(Station& station) {
  xbase::Table& h = station.areas.at(9);
  // One record; a pointer left at the end (an empty table) reads blanks.
  if (h.eof() || h.recno() != 1) h.go(1);
  return h;
}

}  // namespace

void print_data(Station& station, const std::string& which) {
  xbase::Table& buffer = station.areas.at(print_buffer_area(which));
  buffer.go(1);
  // The page is complete before anything is written, so a missing field throws while the previous
  // REPORT.txt is still in place.
  const std::string page =
      text_ticket_page(buffer, constants(station), station.state.report_totals.TOT_CH);
  const std::filesystem::path report = station.resolve("REPORT.txt");
  write_file(report, page);
  if (TicketPrinter* printer = station.printer()) printer->print_raw(page);
}

// The text setting matters only when printing is on. With it off, unit 1 gets a preview in any
// case, and unit 2 without config.etc gets Nothing.
TicketOutput ticket_output(int 송장인쇄, bool text_tickets, int unit, bool config_etc_exists) {
  if (송장인쇄 == 1) return text_tickets ? TicketOutput::TextPage : TicketOutput::Layout;
  if (unit == 2 && !config_etc_exists) return TicketOutput::Nothing;
  return TicketOutput::Preview;
}

bool text_tickets(const Station& station) {
  if (xbase::trim(station.state.print_settings.prt_use) == "DOS") return true;
  if (station.state.station_config.text_tickets) return true;
  const TicketPrinter* printer = station.printer();
  return printer != nullptr && printer->text_tickets();
}

// The result points at the station's own tables, so it must be used while those areas are open and
// before their record pointers move. HOCHING is left out when area 9 is not in use.
LayoutSources ticket_sources(Station& station, int buffer_area) {
  xbase::Table& buffer = station.areas.at(buffer_area);
  buffer.go(1);
  LayoutSources s;
  s.main = &buffer;
  if (station.areas.used(9)) s.others["HOCHING"] = &constants(station);
  return s;
}

// The unit is checked before the printer, so a wrong unit throws even on a station without one;
// PRT, by contrast, is looked at only when there is a printer.
void print_ticket(Station& station, int unit) {
  if (unit != 1 && unit != 2) {
    throw keld::Error("no ticket printing for unit " + std::to_string(unit));
  }
  TicketPrinter* printer = station.printer();
  if (printer == nullptr) return;
  const int area = print_buffer_area(unit == 1 ? "" : "2");
  xbase::Table& buffer = station.areas.at(area);
  buffer.go(1);
  // One place is all the value gets, so 12 does not fit and comes out as an asterisk, which the
  // next test turns into an error.
  const std::string digit = xbase::str(buffer.num("PRT"), 1);
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') {
    throw keld::Error("the ticket's layout digit PRT is not a digit: '" + digit + "'");
  }
  station.state.print_settings.pprt = digit;
  std::error_code ec;
  // A lookup that fails counts as no config.etc, which for unit 2 with printing off means no
  // output.
  const bool config_etc = std::filesystem::exists(station.resolve("config.etc"), ec);
  const TicketOutput output =
      ticket_output(station.state.print_settings.송장인쇄, text_tickets(station), unit, config_etc);
  switch (output) {
    case TicketOutput::TextPage:
      print_data(station, unit == 1 ? "" : "2");
      return;
    case TicketOutput::Layout:
    case TicketOutput::Preview:
      // Both modes use the same layout and sources; only the last argument tells a preview from a
      // print.
      printer->print_layout(layout_path(station.paths(), data::ticket_layout_name(unit, digit[0])),
                            ticket_sources(station, area), output == TicketOutput::Preview);
      return;
    case TicketOutput::Nothing:
      return;
  }
}

}  // namespace keld::reports
