/*
 * Computes a report over a range of dates and turns it into numbered views that can be shown and
 * printed. compute reads the day files into union_, sets period_ and puts the totals in the
 * station state; show builds a view from those rows, writes it to myResult.dbf and opens that file
 * again for the grid and the print. So compute must run before show, and again when the dates
 * change. The totals, PRT_CHK and FINAME live in the shared station state, where some views store
 * figures of their own, and boxes and variables read them as they stand at that moment.
 */
#include "reports/report_run.h"

#include "core/areas.h"
#include "core/error.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "core/temp_files.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::reports {

namespace {

constexpr const char* kTotalMask = "9,999,999.99";

// transform fills the figure out to the width of the mask and trim takes the blanks off again, so
// 1234.5 comes out as "1,234.50".
std::string masked(const xbase::Decimal& d, const char* mask = kTotalMask) {
  return xbase::trim(xbase::transform(d, mask));
}

// Text that does not parse becomes the empty date, the same value a blank box gives. compute also
// lets through a text that parses only untrimmed, and that one ends as the empty date here.
xbase::Date parse_box(const std::string& text) {
  const auto d = xbase::Date::from_text(xbase::trim(text));
  return d ? *d : xbase::Date{};
}

}  // namespace

// The choice of folder is made once, here, and kept in the returned function as a prefix. With
// SHA_D "N:" and Def_dir "data\" the prefix is "N:\data\tarvo\"; an empty prefix leaves the bare
// day file name to be resolved. The function holds a reference to the station, so the station must
// outlive it.
DayPathFn plant_day_files(keld::Station& station) {
  const StationConfig& c = station.state.station_config;
  std::string prefix;
  if (!c.SHA_D.empty()) {
    const std::string shared = c.SHA_D + "\\" + c.Def_dir + "tarvo";
    try {
      // Called only to see whether it throws; the resolved path itself is dropped.
      station.paths().resolve(shared);
      prefix = shared + "\\";
    } catch (const keld::Error&) {
      prefix.clear();  // the shared drive is not mapped here: the plant folder is the working one
    }
  }
  return [&station, prefix](keld::DayFile kind, const xbase::Date& day) {
    return station.paths().resolve(prefix + keld::Paths::day_file(kind, day));
  };
}

// The returned pointers refer to tables held by the station's areas, so they are good only while
// those areas stay open. An area that is open already is taken in whatever mode it has. Exclusive
// is asked for because a refill replaces the file under the open table.
ReportSources plant_sources(keld::Station& station) {
  auto open = [&station](int area) -> xbase::Table* {
    if (xbase::Table* t = station.areas.find(area)) return t;
    const data::AreaPlan* plan = data::find_area(area);
    return &station.areas.open(area, station.resolve_table(plan->table), plan->alias,
                               xbase::Mode::Exclusive);
  };
  ReportSources s;
  s.im_song = open(area::kTicketCopy);
  s.im_yejung = open(area::kScheduleCopy);
  s.refill = true;
  return s;
}

void refill_working_copies(keld::Station& station, const ReportSources& sources) {
  const DayFiles& f = station.state.day_files;
  // Covers both refills below, so that the scan passes over rows marked as deleted; the guard ends
  // with the function.
  xbase::DeletedGuard hidden(station.session, false);
  // Each copy is written whole under a temporary name and renamed into place, then opened again
  // in its area, so a crash part way leaves the last whole copy rather than a torn one.
  auto refill = [&](xbase::Table* copy, const std::string& day_name) {
    if (copy == nullptr) return;
    std::string rows;
    const std::filesystem::path from = xbase::trim(day_name).empty()
                                           ? std::filesystem::path()
                                           : std::filesystem::path(station.resolve_table(day_name));
    std::error_code ec;
    // No working day opened yet, or no file of it: the copy is left empty.
    if (!from.empty() && std::filesystem::is_regular_file(from, ec)) {
      xbase::Table day = xbase::Table::open(station.session, from.string(), xbase::Mode::Shared);
      // Rows are carried over as raw bytes with no conversion by field, so a different record
      // length would shift the fields of every row after the first.
      if (day.record_length() != copy->record_length()) {
        throw keld::Error(day.path() + " does not have the structure of " + copy->path(), "rview");
      }
      day.scan([&](const xbase::Table& r) {
        rows += r.raw_record();
        // The first byte of a dBASE record is its deletion flag, and a blank means not deleted.
        // With 200-byte records, after the third row the buffer holds 600 bytes and the flag of
        // that row is at 400.
        rows[rows.size() - std::size_t(r.record_length())] = ' ';
      });
    }
    // Path, mode, structure and code page are read now because the copy is closed during the
    // replacement, and both the new file and the reopening need them.
    const std::string path = copy->path();
    const xbase::Mode mode = copy->mode();
    const xbase::Structure fields = copy->fields();
    xbase::CreateOptions options;
    options.code_page = copy->code_page();
    try {
      // The order inside matters. The new table is closed first so that it is complete before the
      // rename, and the old copy is closed last, so a failure while creating or filling the new
      // file leaves the copy open and untouched.
      keld::write_whole(path, [&](const std::filesystem::path& temp) {
        xbase::Table::create(temp.string(), fields, options);
        xbase::Table fresh =
            xbase::Table::open(station.session, temp.string(), xbase::Mode::Exclusive);
        if (!rows.empty()) fresh.append_rows(rows);
        fresh.close();
        copy->close();
      });
    } catch (...) {
      // A failure after the copy was closed, in the rename for instance, opens the file at the old
      // path again. Assigning into *copy keeps the table at the same address, so the pointers in
      // ReportSources stay valid.
      if (!copy->is_open()) *copy = xbase::Table::open(station.session, path, mode);
      throw;
    }
    *copy = xbase::Table::open(station.session, path, mode);
  };
  // An empty file name is passed on as "" without the folder in front; otherwise the folder alone
  // would look like a name and the test for no working day would miss it.
  refill(sources.im_song, f.lcSJfname.empty() ? "" : f.PATH_SODBF + f.lcSJfname);
  refill(sources.im_yejung, f.lcYJfname.empty() ? "" : f.PATH_YEDBF + f.lcYJfname);
  if (sources.im_yejung != nullptr) {
    xbase::Table& y = *sources.im_yejung;
    // Keys compare as text, so the code is padded on the left to ten places: 9 then sorts before
    // 10, which it would not do unpadded. The order is added at each refill because the table was
    // just created anew.
    y.add_order("YF_IDX", [](const xbase::Table& t) {
      return xbase::padl(std::to_string(t.integer("CODE")), 10);
    });
    y.set_order("YF_IDX");
    y.go_top();
  }
}

DailyReport::DailyReport(keld::Station& station, ReportSources sources, DayPathFn day_path)
    : station_(station), sources_(sources), day_path_(std::move(day_path)) {
  if (!day_path_) day_path_ = plant_day_files(station_);
  // Names view 1's layout from the start, so that gul and variables have a layout to work with
  // before a view is chosen.
  station_.state.print_settings.FINAME = view_spec(1).layout;
}

// The returned function captures this and is meant for the duration of one read, so it must not be
// kept longer than the report object.
FileFailed DailyReport::file_failed() {
  // A damaged day file costs its own rows only: the error dialog names it, Yes reads on.
  return [this](const std::filesystem::path& file, const std::exception& e) {
    station_.report_error("rview " + file.filename().string(), e);
  };
}

// The wording follows how the value is counted: an unreadable DATE takes the date of its file, and
// a value of another field counts as 0.
void DailyReport::tell_unreadable(const keld::Unreadables& values) {
  for (const keld::Unreadable& u : values) {
    keld::name_unreadable(station_, u.file, u.recno, u.field,
                          u.field == "DATE" ? QString::fromUtf8("화일의 날짜로 셉니다")
                                            : QString::fromUtf8("0 으로 셉니다"));
  }
}

// The working copies are refilled before the dates are checked, so a refused date still leaves
// them up to date. The rows read here serve the later views as well; show does not read the
// tickets again.
bool DailyReport::compute(const std::string& start_text, const std::string& end_text) {
  AppState& s = station_.state;
  if (sources_.refill) refill_working_copies(station_, sources_);
  // Once a view has been shown, its layout name stays in place over a new compute.
  if (shown_ == 0) s.print_settings.FINAME = view_spec(1).layout;
  // A date that is no date (no dots, a 13th month, 0000.00.00) would give an all-zero report:
  // it is refused, and no figure of other dates stays on screen.
  const auto bad = [](const std::string& text) {
    return !xbase::Date::from_text(text) && !xbase::Date::from_text(xbase::trim(text));
  };
  if (bad(start_text) || bad(end_text)) {
    union_.clear();
    period_ = Period{};
    s.report_totals.TMG1 = s.report_totals.TMG2 = s.report_totals.LUBE_TOTAL =
        s.report_totals.GA_TOTAL = s.report_totals.PO_TOTAL = xbase::Decimal::from_units(0, 2);
    caption_ = "날짜를 확인하세요.";
    station_.status().set_text8(QString::fromUtf8(caption_));
    return false;
  }
  const xbase::Date start = parse_box(start_text), end = parse_box(end_text);
  // An empty date is stored as an empty string, not as whatever text the empty date would format
  // to.
  s.day_files.START_DATE = start.empty() ? std::string() : start.text();
  s.day_files.END_DATE = end.empty() ? std::string() : end.text();
  period_ = Period{start, end};
  keld::Unreadables unreadable;
  union_ = read_tickets(station_.session, day_path_, union_days(start, end), file_failed(),
                        &unreadable);
  tell_unreadable(unreadable);
  const Totals t = union_totals(union_, start, end);
  ReportTotals& r = s.report_totals;
  r.TMG1 = t.TMG1;
  r.TMG2 = t.TMG2;
  r.LUBE_TOTAL = t.LUBE_TOTAL;
  r.GA_TOTAL = t.GA_TOTAL;
  r.PO_TOTAL = t.PO_TOTAL;
  caption_ = reports::month_caption(s.day_files.START_DATE, s.day_files.END_DATE);
  return true;
}

// The first three figures are for the month and the last three for the period. Two are derived:
// the month total is TMG1 + TMG2, and the fifth is what GA_TOTAL leaves of LUBE_TOTAL, so 100 and
// 30 give 70.00.
std::array<std::string, 6> DailyReport::boxes() const {
  const ReportTotals& r = station_.state.report_totals;
  return {
      masked(r.TMG1 + r.TMG2),           masked(r.TMG1),    masked(r.TMG2), masked(r.LUBE_TOTAL),
      masked(r.LUBE_TOTAL - r.GA_TOTAL), masked(r.GA_TOTAL)};
}

std::filesystem::path DailyReport::result_path() const {
  return station_.working_folder() / "myResult.dbf";
}

// shown_ and FINAME are set at the very end, so if building a view throws they still name the
// previous one, while PRT_CHK already holds n.
const ViewSpec& DailyReport::show(int n) {
  const ViewSpec& spec = view_spec(n);
  AppState& s = station_.state;
  ReportTotals& r = s.report_totals;
  s.print_settings.PRT_CHK = n;
  // View 7 lists the schedule copy itself, so no result file is written; only its two totals are
  // summed, and they replace the period's figures in the shared state.
  if (n == 7) {
    xbase::Decimal all = xbase::Decimal::from_units(0, 2), government = all;
    if (sources_.im_yejung != nullptr) {
      xbase::DeletedGuard hidden(station_.session, false);
      sources_.im_yejung->scan([&](const xbase::Table& t) {
        const xbase::Decimal ye = t.num("YE");
        // A quantity that overflowed its field has no usable value and is left out of both sums.
        if (ye.is_overflow()) return;
        all += ye;
        // A code starting with "2" counts as government: 10 under "201" and 5 under "105" give a
        // total of 15 and a government share of 10.
        if (xbase::left(t.text("SCODE"), 1) == "2") government += ye;
      });
      // The scan moves the record pointer, so it is put back on the first row for whoever lists
      // the table next.
      sources_.im_yejung->go_top();
    }
    r.LUBE_TOTAL = all;
    r.GA_TOTAL = government;
    result_ = ResultTable{};
  } else {
    switch (n) {
      case 1:
        result_ = view_customers(union_, period_);
        break;
      case 3:
        result_ = view_receipts(union_, period_, &r.CNT1_TOTAL);
        break;
      case 4:
        result_ = view_specs(union_, period_);
        break;
      case 5: {
        keld::Unreadables unreadable;
        // Water rows are not part of the union, so they are read from the day files each time this
        // view is built, for the days of the period only.
        const std::vector<WaterRow> water =
            read_water(station_.session, day_path_, period_days(period_.start, period_.end),
                       file_failed(), &unreadable);
        tell_unreadable(unreadable);
        TruckDay day;
        result_ = view_trucks(union_, water, period_, &day);
        r.LUBE_TOTAL = day.LUBE_TOTAL;
        r.총회전수 = day.총회전수;
        break;
      }
      case 6: {
        result_ = view_detail(union_, period_);
        // Views 5 and 7 leave their own figure in LUBE_TOTAL, so the period's total is worked out
        // again from the union.
        r.LUBE_TOTAL = union_totals(union_, period_.start, period_.end).LUBE_TOTAL;
        break;
      }
      default:
        result_ = view_truck_detail(union_, period_);
        break;
    }
    // Lets go of the table over myResult before the same file is rewritten; it is opened again
    // once the new rows are in place.
    result_table_.reset();
    write_result(result_path().string(), result_);
    result_table_ = xbase::Table::open(station_.session, result_path().string());
    if (n == 6 && export_detail) export_detail(result_);
  }
  shown_ = n;
  s.print_settings.FINAME = spec.layout;
  return spec;
}

// The reference for myResult is good only until the next show, which closes that table. When the
// table is built here, shown_ and result_ stay as they were.
xbase::Table& DailyReport::view_table() {
  if (shown_ == 7) {
    if (sources_.im_yejung == nullptr) throw keld::Error("no schedule copy to print", "rview");
    return *sources_.im_yejung;
  }
  if (!result_table_) {
    // Nothing built since the form opened: view 1's rows, which the print shows then.
    write_result(result_path().string(), view_customers(union_, period_));
    result_table_ = xbase::Table::open(station_.session, result_path().string());
  }
  return *result_table_;
}

std::string DailyReport::chart_text() const {
  if (shown_ == 4) return spec_chart_text(result_);
  if (shown_ == 5) return truck_chart_text(result_);
  return {};
}

std::vector<std::string> DailyReport::truck_totals() const {
  return shown_ == 5 ? reports::truck_totals(result_) : std::vector<std::string>{};
}

// The table stays open in its area after the first call, and later calls find it there.
xbase::Table& DailyReport::seo() {
  if (xbase::Table* t = station_.areas.find(area::kSeo)) return *t;
  const data::AreaPlan* plan = data::find_area(area::kSeo);
  return station_.areas.open(area::kSeo, station_.resolve_table(plan->table), plan->alias,
                             xbase::Mode::Shared);
}

void DailyReport::gul() { reports::gul(seo(), station_.state.print_settings.FINAME, station_); }

std::map<std::string, std::string> DailyReport::variables() const {
  const AppState& s = station_.state;
  const ReportTotals& r = s.report_totals;
  std::map<std::string, std::string> v;
  v["TMG1"] = masked(r.TMG1);
  v["TMG2"] = masked(r.TMG2);
  v["LUBE_TOTAL"] = masked(r.LUBE_TOTAL);
  v["GA_TOTAL"] = masked(r.GA_TOTAL);
  v["PO_TOTAL"] = masked(r.PO_TOTAL);
  v["SA_TOTAL"] = masked(r.LUBE_TOTAL - r.GA_TOTAL);
  v["CNT1_TOTAL"] = std::to_string(r.CNT1_TOTAL);
  v["총회전수"] = std::to_string(r.총회전수);
  v["START_DATE"] = s.day_files.START_DATE;
  v["END_DATE"] = s.day_files.END_DATE;
  v["FINAME"] = s.print_settings.FINAME;
  v["prt_chk"] = std::to_string(s.print_settings.PRT_CHK);
  v["결재칸수"] = std::to_string(s.approval_boxes.결재칸수);
  // Keys run 결재11, 결재21, 결재22 and so on to 결재66, 21 in all. The stored arrays count from 0, so
  // 결재32 reads row 2, place 1.
  for (int n = 1; n <= 6; ++n) {
    for (int k = 1; k <= n; ++k) {
      v["결재" + std::to_string(n) + std::to_string(k)] =
          xbase::utf8(s.approval_boxes.결재[std::size_t(n - 1)][std::size_t(k - 1)]);
    }
  }
  v["NAME_TEL"] = xbase::utf8(xbase::trim(s.station_config.nname_tel));
  return v;
}

void DailyReport::print(LayoutPrinter& printer) {
  AppState& s = station_.state;
  // Before any view, view 1 prints.
  const ViewSpec& spec = view_spec(shown_ != 0 ? shown_ : 1);
  // FINAME has to be set before gul, which picks the approval boxes by it, and gul has to run
  // before variables copies the boxes into the texts for the layout.
  s.print_settings.FINAME = spec.layout;
  gul();
  xbase::Table& table = view_table();
  LayoutSources sources;
  sources.main = &table;
  sources.all_records = true;
  sources.variables = variables();
  const std::filesystem::path file = layout_path(station_.paths(), "print\\" + spec.layout);
  printer.print(file, sources,
                s.print_settings.송장인쇄 == 1 ? LayoutTarget::Printer : LayoutTarget::Preview);
  // Names the printed view's layout once more, whatever the calls above left in FINAME.
  s.print_settings.FINAME = spec.layout;
}

}  // namespace keld::reports
