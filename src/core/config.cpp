/*
 * Fills StationConfig from two sources in turn: Com_Ini() reads up to 100 bytes of config.kel and
 * has parse_config_kel() cut them by position, then opens etc.dbf and has read_etc_settings() copy
 * its fields. An unreadable config.kel is reported and parsed as empty text, so the table is still
 * read after it.
 */
#include "core/config.h"

#include <fstream>
#include <iterator>

#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld {

namespace {
// at(b, 99, 3) on a 100-byte text gives bytes 99 and 100 and one blank, so callers need no length
// check for a short file.
std::string at(const std::string& b, int pos, int width) {
  // 1-based position; what lies past the end reads as blanks.
  std::string s;
  for (int i = 0; i < width; ++i) {
    const std::size_t k = std::size_t(pos - 1 + i);
    s.push_back(k < b.size() ? b[k] : ' ');
  }
  return s;
}
std::string one(const std::string& b, int pos) {
  std::string s = at(b, pos, 1);
  return s == " " ? std::string() : s;
}
int number(const std::string& b, int pos, int width) {
  return int(xbase::val(at(b, pos, width)).to_int());
}
}  // namespace

void parse_config_kel(const std::string& raw, bool found, StationConfig& c) {
  const std::string b = found ? raw.substr(0, 100) : std::string();
  c.config_read = found;
  c.com1_use = one(b, 1);
  c.COM2_USE = one(b, 2);
  c.lpt = number(b, 3, 1);
  c.drv = one(b, 4);
  c.BPan = one(b, 5);
  c.com1_port = one(b, 9);
  c.com1_speed = xbase::trim(at(b, 10, 5));
  c.com1_chk = one(b, 15);
  c.COM1_DATA = one(b, 16);
  c.com1_stop = one(b, 17);
  c.com2_port = one(b, 21);
  c.com2_speed = xbase::trim(at(b, 22, 5));
  c.com2_chk = one(b, 27);
  c.COM2_DATA = one(b, 28);
  c.com2_stop = one(b, 29);
  c.ram_d = one(b, 30);
  c.company = number(b, 31, 1);
  c.ch_vema = at(b, 32, 4);
  // The four characters keep their blanks; only an all-blank field becomes empty.
  if (xbase::trim(c.ch_vema).empty()) c.ch_vema.clear();
  c.as_re = one(b, 36);
  const std::string d = one(b, 37);
  // A blank drive letter falls back to "G:", while "D" becomes "D:".
  c.SHA_D = d.empty() ? "G:" : d + ":";
  c.t_majin = number(b, 38, 2);
  const std::string dir = xbase::trim(at(b, 40, 60));
  c.Def_dir = dir.empty() ? std::string() : dir + "\\";
}

// " 3 " gives "3"; "12", "DOS" and blanks give "".
std::string set_digit(const std::string& prt_ini) {
  const std::string t = xbase::trim(prt_ini);
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return t;
  return {};
}

void read_etc_settings(const xbase::Table& etc, StationConfig& c) {
  // A table that lacks one of these fields reads it as empty text, which then takes the default
  // below where there is one.
  auto raw = [&](const char* f) { return etc.has_field(f) ? etc.text(f) : std::string(); };
  c.nname_tel = xbase::trim(raw("NAME_TEL"));
  c.eedit1 = raw("EDIT1");
  c.YYEJUNG = raw("YEJUNG");
  c.dDONG = raw("DONG");
  c.ffdrv_name = raw("FDRV_NAME");
  c.ssdrv_name = raw("SDRV_NAME");
  c.ff_dir = raw("F_DIR");
  c.ss_dir = raw("S_DIR");
  c.ccom_name = xbase::trim(raw("COM_NAME"));
  if (c.ccom_name.empty()) c.ccom_name = xbase::cp949("출하");
  c.ssha_name = xbase::trim(raw("SHA_NAME"));
  if (c.ssha_name.empty()) c.ssha_name = "C";
}

void Com_Ini(Station& station) {
  StationConfig& c = station.state.station_config;
  std::string bytes;
  bool found = false;
  {
    std::ifstream in(station.working_folder() / "config.kel", std::ios::binary);
    if (in) {
      char buf[100];
      // A file shorter than 100 bytes sets the eof and fail bits but not bad, so it counts as
      // found with gcount() bytes, even when it is empty.
      in.read(buf, sizeof buf);
      // A file that opens but cannot be read (a folder of that name, a share's read error) is a
      // file that could not be opened.
      found = !in.bad() && (in.gcount() > 0 || in.eof());
      if (found) bytes.assign(buf, std::size_t(in.gcount()));
    }
  }
  if (!found) station.dialogs().ok(QString(), " 환경 화일 열기 실패 ", Dialogs::Icon::None);
  parse_config_kel(bytes, found, c);

  station.step("Com_Ini", [&] {
    xbase::Table etc = xbase::Table::open(station.session, station.resolve_table("madbf\\etc.dbf"),
                                          xbase::Mode::Exclusive);
    etc.go_top();
    read_etc_settings(etc, c);
    c.prt_ini = etc.has_field("PRT_INI") ? etc.text("PRT_INI") : std::string();
    // prt_use takes the stored text before the rewrite below: a stored "DOS" leaves prt_use at
    // "DOS" while prt_ini becomes "1".
    station.state.print_settings.prt_use = c.prt_ini;
    // "DOS" in the set field is the old way of asking for text tickets; it keeps set 1.
    if (xbase::trim(c.prt_ini) == "DOS") {
      c.text_tickets = true;
      c.prt_ini = "1";
    }
  });
}

}  // namespace keld
