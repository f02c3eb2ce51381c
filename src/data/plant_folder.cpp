/*
 * Builds a complete plant folder on disk, and looks into an existing folder for signs of one.
 * create_plant works in a fixed order: folders, empty tables, layouts, default rows, demo rows on
 * request, and config.kel last. The order matters because the fill functions open tables that must
 * already exist, and the demo constants overwrite a record that the default rows put there. New
 * rows pass through append_rows, one table at a time under a shared session. plant_contents only
 * reads, and knows the data folders by the same list create_plant makes them from.
 */
#include "data/plant_folder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/paths.h"
#include "data/default_layouts.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/decimal.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::data {

namespace fs = std::filesystem;

namespace {

// Used twice: create_plant makes these folders, and plant_contents compares lower-cased directory
// names with them. A top-level folder added here has to be spelled in lower case, or
// plant_contents would not recognise it. The folders named in kTables have their entries here, so
// they exist before the tables are created.
constexpr const char* kFolders[] = {"madbf", "yedbf", "sodbf",     "sedbf", "wadbf",
                                    "mdbf",  "sdbf",  "tdbf",      "grdbf", "idx",
                                    "print", "imsi",  "imsi/KELD", "pdata"};

// Every table of a new plant, by its stored name.
struct NewTable {
  // Handed to Paths::resolve_table as it stands: with a backslash, in either case, with or without
  // the extension.
  const char* stored;
  LayoutFn layout;
};

// Templates and their working copies share a layout function: YEJUNG, IM_YEJUNG and o_yejung take
// yejung_layout, so a field added there reaches all three. The fill functions below open tables by
// these names and create none, so an entry dropped here leaves them nothing to open. The
// mix-design sets are not listed; create_plant makes them in a loop of their own.
constexpr NewTable kTables[] = {
    // templates of the day files (and of the working copy of the tickets)
    {"YEDBF\\YEJUNG.DBF", &yejung_layout},
    {"SODBF\\SONGJANG.DBF", &songjang_layout},
    {"WADBF\\WATOR.DBF", &wator_layout},
    {"MDBF\\MDESIGN.DBF", &mdesign_log_layout},
    {"SEDBF\\IM_SONG.DBF", &songjang_layout},
    // masters
    {"MADBF\\CARNO", &carno_layout},
    {"MADBF\\BAEHAP", &baehap_layout},
    {"MADBF\\GER", &ger_layout},
    {"MADBF\\HYUN", &hyun_layout},
    {"MADBF\\GOLJAE", &goljae_layout},
    {"MADBF\\SIMENT", &siment_layout},
    {"MADBF\\HOCHING", &hoching_layout},
    {"madbf\\etc.dbf", &etc_layout},
    // load queues
    {"MADBF\\CH_IP1", &ch_ip_layout},
    {"MADBF\\CH_IP2", &ch_ip_layout},
    // print buffers
    {"SODBF\\SONG_PRT", &song_buf_layout},
    {"SODBF\\SONG2_PRT", &song_buf_layout},
    {"SODBF\\SONG3_PRT", &song_buf_layout},
    // working copies, scratch and staging tables
    {"SODBF\\IM_SONG", &songjang_layout},
    {"YEDBF\\IM_YEJUNG", &yejung_layout},
    {"SODBF\\IM_SONG1", &im_song1_layout},
    {"WADBF\\IM_WATOR", &wator_layout},
    {"yedbf\\o_yejung", &yejung_layout},
    {"sodbf\\o_songjang", &songjang_layout},
    {"sodbf\\wap_song", &wap_song_layout},
    {"yedbf\\wap_keld", &wap_keld_layout},
    {"TDBF\\SEO", &seo_layout},
    {"SDBF\\PP", &pp_layout},
};

// Has to agree with kQueueRows in queue_slots.h. A new queue gets no row for the return slot,
// number 6; read_slot reports such a slot as free.
constexpr int kQueueSlots = 5;

// Takes the number as text, so a value such as 170.6 does not pass through a binary double on its
// way to the table. Text that does not parse throws and ends the creation of the plant.
xbase::Decimal dec(const char* text) {
  auto d = xbase::Decimal::parse(text);
  if (!d) throw keld::Error(std::string("bad number in the plant data: ") + text, "create_plant");
  return *d;
}

// The literals here are UTF-8 and the tables hold code page 949, so Korean text must go through
// this before it is stored. Codes and phone numbers are ASCII, the same bytes in both, and are
// stored directly.
std::string k(std::string_view utf8) { return xbase::cp949(utf8); }

std::string table_path(const Paths& paths, std::string_view stored) {
  return paths.resolve_table(stored).string();
}

void append_rows(xbase::Session& session, const std::string& path,
                 const std::vector<xbase::Assignments>& rows) {
  // The table is held exclusively only for the length of this call, as t is local. That lets a
  // later step open the same table exclusively again, as demo_constants does with HOCHING.
  xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
  for (const auto& row : rows) t.append(row);
}

void fill_defaults(xbase::Session& session, const Paths& paths, const std::string& name_tel) {
  // One blank record in each print buffer: the issue overwrites record 1 and never appends.
  for (const char* buffer : {"SODBF\\SONG_PRT", "SODBF\\SONG2_PRT", "SODBF\\SONG3_PRT"}) {
    append_rows(session, table_path(paths, buffer), {{}});
  }
  // The queues' slots 1 to 5, all free.
  for (const char* queue : {"MADBF\\CH_IP1", "MADBF\\CH_IP2"}) {
    // Each free slot carries its unit's digit, as a freed slot does.
    const std::string digit = queue[std::strlen(queue) - 1] == '1' ? "1" : "2";
    // The digit is taken from the last character of the table name, so the names in this loop must
    // stay without an extension: CH_IP1 gives 1, while CH_IP1.DBF would end in F and give 2.
    std::vector<xbase::Assignments> slots(kQueueSlots,
                                          xbase::Assignments{{"CODE", 0}, {"BNO", digit}});
    append_rows(session, table_path(paths, queue), slots);
  }
  append_rows(session, table_path(paths, "MADBF\\HOCHING"), {{}});

  // At least four positions are needed, as g[0] to g[3] are read without looking at the size.
  const std::vector<int> g = default_gravel_positions();
  append_rows(session, table_path(paths, "SDBF\\PP"),
              {{{"G1", g[0]}, {"G2", g[1]}, {"G3", g[2]}, {"G4", g[3]}}});

  // name_tel arrives already converted to code page 949 by create_plant, so it must not go through
  // k() again.
  append_rows(session, table_path(paths, "madbf\\etc.dbf"),
              {{{"NAME_TEL", name_tel}, {"YEJUNG", "Y"}, {"DONG", "N"}, {"PRT_INI", "1"}}});
}

void demo_customers(xbase::Session& session, const Paths& paths) {
  struct Customer {
    const char *code, *name, *tel, *remark;
  };
  const Customer customers[] = {
      {"100001", "(주)대한건설", "02-512-3344", ""},
      {"100002", "한양주택(주)", "031-223-7788", "선결제"},
      {"100003", "우리종합건설", "031-887-1020", ""},
      {"100004", "삼호산업개발", "032-455-9012", "월말 정산"},
      {"200001", "경기도 건설본부", "031-249-2114", "관급"},
      {"200002", "화성시청 도로과", "031-369-2345", "관급"},
      {"300001", "한국토지주택공사", "055-922-3114", "수의계약"},
      {"300002", "국방시설본부", "02-748-5114", ""},
  };
  std::vector<xbase::Assignments> rows;
  for (const auto& c : customers) {
    rows.push_back(
        {{"GCODE", c.code}, {"GERAE", k(c.name)}, {"TEL", c.tel}, {"REMK", k(c.remark)}});
  }
  append_rows(session, table_path(paths, "MADBF\\GER"), rows);
}

void demo_sites(xbase::Session& session, const Paths& paths) {
  struct Site {
    const char *code, *name, *tel, *remark;
  };
  const Site sites[] = {
      {"0001", "동탄2 아파트 신축현장", "031-8015-2200", "A동 기초"},
      {"0002", "수원 광교 상가", "031-212-4400", ""},
      {"0003", "화성 봉담 도로확장", "031-227-0911", "야간 타설"},
      {"0004", "오산 물류센터", "031-372-6600", ""},
      {"0005", "평택 고덕 초등학교", "031-652-1188", "펌프카 대기"},
      {"0006", "용인 기흥 공장 증축", "031-283-5050", ""},
      {"0007", "안산 배수지 공사", "031-481-2233", "관급"},
      {"0008", "군부대 막사 신축", "031-650-7000", "출입증 필요"},
  };
  std::vector<xbase::Assignments> rows;
  for (const auto& s : sites) {
    rows.push_back(
        {{"HCODE", s.code}, {"HYUNJANG", k(s.name)}, {"TEL", s.tel}, {"REMK", k(s.remark)}});
  }
  append_rows(session, table_path(paths, "MADBF\\HYUN"), rows);
}

void demo_trucks(xbase::Session& session, const Paths& paths) {
  struct Truck {
    const char *code, *driver, *plate;
  };
  const Truck trucks[] = {
      {"0101", "김철수", "경기81바1101"}, {"0102", "이영호", "경기81바1102"},
      {"0103", "박민수", "경기81바1103"}, {"0104", "최동훈", "경기81바1104"},
      {"0105", "정대현", "경기81바1105"}, {"0201", "강성민", "경기82사2201"},
      {"0202", "윤재석", "경기82사2202"}, {"0203", "장현우", "경기82사2203"},
      {"0204", "임상철", "경기82사2204"}, {"0301", "한기수", "경기83아3301"},
  };
  std::vector<xbase::Assignments> rows;
  for (const auto& t : trucks) {
    rows.push_back({{"CNO", t.code}, {"NAME", k(t.driver)}, {"CNAME", k(t.plate)}});
  }
  append_rows(session, table_path(paths, "MADBF\\CARNO"), rows);
}

void demo_mixes(xbase::Session& session, const Paths& paths) {
  struct Mix {
    const char *code, *size, *strength, *slump, *admixture;
  };
  // Codes 9xxx are the mortars: strength "1:" and the ratio digit, no size or slump.
  const Mix mixes[] = {
      {"1001", "25", "180", "12", "AE감수제"},
      {"1002", "25", "210", "15", "AE감수제"},
      {"1003", "25", "240", "15", "AE감수제"},
      {"1004", "25", "270", "15", "고성능감수제"},
      {"2001", "40", "180", "08", "AE감수제"},
      {"2002", "20", "240", "12", "고성능감수제"},
      {"9002", "", "1:2", "", ""},
      {"9003", "", "1:3", "", ""},
  };
  std::vector<xbase::Assignments> rows;
  for (const auto& m : mixes) {
    // TYPE is joined from parts of fixed width 2, 3 and 2: mix 1001 gives 25-180-12. For a mortar
    // the empty size and slump are padded to their widths, so the dashes stay in the same columns.
    std::string type =
        xbase::pad(m.size, 2) + "-" + xbase::pad(m.strength, 3) + "-" + xbase::pad(m.slump, 2);
    rows.push_back({{"BCODE", m.code},
                    {"BGMAX", m.size},
                    {"BHCGD", m.strength},
                    {"BSLMP", m.slump},
                    {"HONH", k(m.admixture)},
                    {"TYPE", type}});
  }
  append_rows(session, table_path(paths, "MADBF\\BAEHAP"), rows);
}

void demo_materials(xbase::Session& session, const Paths& paths) {
  append_rows(session, table_path(paths, "MADBF\\GOLJAE"),
              {{{"GNO", "1"}, {"GOL", k("쇄석 25mm")}, {"AIR", k("4.5 ± 1.5")}},
               {{"GNO", "2"}, {"GOL", k("자갈 25mm")}, {"AIR", k("4.5 ± 1.5")}},
               {{"GNO", "3"}, {"GOL", k("쇄석 40mm")}, {"AIR", k("4.0 ± 1.5")}}});
  append_rows(
      session, table_path(paths, "MADBF\\SIMENT"),
      {{{"SNO", "1"}, {"SIMENT", k("보통포틀랜드")}}, {{"SNO", "2"}, {"SIMENT", k("고로슬래그")}}});
}

void demo_designs(xbase::Session& session, const Paths& paths) {
  // Set 1: a design for every ordinary demo mix, keyed like the tickets look them up.
  struct Design {
    int code;
    const char* gmax;
    int hcgd, slmp;
    const char *wc, *sa;
    int gravel, sand, cement;
    const char *water, *adm;
  };
  // Size, strength and slump repeat those of demo_mixes, strength and slump as numbers: mix 2001
  // has slump "08" there and 8 here. A mix changed in one list has to be changed in the other, or
  // its design no longer corresponds. The mortars 9002 and 9003 have no row.
  const Design designs[] = {
      {1001, "25", 180, 12, "60.5", "49.0", 930, 880, 282, "170.6", "1.41"},
      {1002, "25", 210, 15, "54.0", "48.0", 935, 850, 320, "172.8", "1.60"},
      {1003, "25", 240, 15, "50.0", "46.5", 950, 820, 350, "175.0", "1.75"},
      {1004, "25", 270, 15, "45.5", "45.0", 960, 790, 385, "175.2", "2.31"},
      {2001, "40", 180, 8, "61.0", "44.0", 1050, 800, 270, "164.7", "1.35"},
      {2002, "20", 240, 12, "49.5", "47.0", 920, 840, 355, "175.7", "2.13"},
  };
  std::vector<xbase::Assignments> rows;
  for (const auto& d : designs) {
    rows.push_back({{"CODE", d.code},
                    {"GMAX", d.gmax},
                    {"HCGD", d.hcgd},
                    {"SLMP", d.slmp},
                    {"WC", dec(d.wc)},
                    {"SA", dec(d.sa)},
                    {"GRAVEL", d.gravel},
                    {"SAND", d.sand},
                    {"CEMENT", d.cement},
                    {"WATER", dec(d.water)},
                    {"ADM", dec(d.adm)},
                    {"UTW", 2300}});
  }
  append_rows(session, paths.resolve_table(Paths::mdesign_set(1)).string(), rows);
}

void demo_constants(xbase::Session& session, const Paths& paths) {
  xbase::Table hoching =
      xbase::Table::open(session, table_path(paths, "MADBF\\HOCHING"), xbase::Mode::Exclusive);
  // Changes the blank record that fill_defaults appended instead of adding a second one, so
  // fill_defaults has to run first.
  hoching.go(1);
  hoching.replace({{hoching_field("배치수1"), dec("2.00")},
                   {hoching_field("배치수2"), dec("2.00")},
                   {hoching_field("출하자"), k("김영수")},
                   {"AIR1", dec("4.5")},
                   {"AIR2", dec("1.5")},
                   {hoching_field("표특"), k("KS F 4009")}});
}

// Needs the tables from create_plant and the HOCHING record from fill_defaults. The calls may
// stand in any order among themselves, since no two of them write to the same table.
void fill_demo(xbase::Session& session, const Paths& paths) {
  demo_customers(session, paths);
  demo_sites(session, paths);
  demo_trucks(session, paths);
  demo_mixes(session, paths);
  demo_materials(session, paths);
  demo_designs(session, paths);
  demo_constants(session, paths);
}

}  // namespace

// Starts from 100 blanks and fills only the positions that carry a value; bytes such as 4 and 36
// stay blank.
std::string default_config_kel() {
  std::string c(100, ' ');
  // pos counts from 1. Replacing s.size() bytes by as many new ones keeps the length at 100 and
  // leaves the other positions where they are: put(10, "9600 ") fills bytes 10 to 14, and the
  // parity follows at 15.
  auto put = [&c](int pos, std::string_view s) { c.replace(pos - 1, s.size(), s); };
  put(1, "1");       // unit 1's serial port in use
  put(2, "0");       // unit 2's port not in use
  put(3, "0");       // printer port number (read, unused)
  put(5, "1");       // one batch-plant unit
  put(9, "1");       // unit 1: COM1
  put(10, "9600 ");  // speed, blank-padded to five
  put(15, "N81");    // parity, data bits, stop bits
  put(21, "2");      // unit 2: COM2, same line settings
  put(22, "9600 ");
  put(27, "N81");
  put(31, "0");     // company
  put(32, "KELD");  // the plant's shipping room
  put(37, "G");     // shared drive
  return c;
}

std::vector<std::string> plant_contents(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  // A missing folder, or a path that names a file, gives an empty list; with the error_code the
  // lookup itself does not throw.
  if (!fs::is_directory(dir, ec)) return found;
  const auto lower = [](std::string s) {
    // tolower is undefined for negative values other than EOF, and a byte of a Korean file name
    // can be negative as a plain char, so the cast has to stay.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::pair<std::string, fs::path>> entries;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    entries.emplace_back(lower(e.path().filename().string()), e.path());
  }
  // Directory order is unspecified; sorting by the lower-cased name gives a stable list. The path
  // keeps the spelling found on disk, which is what gets reported.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, path] : entries) {
    if (name == "config.kel" || name == "keld.ini") {
      found.push_back(path.filename().string());
      continue;
    }
    // A plain file that happens to be called madbf is not a data folder, hence the directory test
    // after the name match.
    const bool data_folder = std::any_of(std::begin(kFolders), std::end(kFolders),
                                         [&](const char* f) { return name == f; }) &&
                             fs::is_directory(path, ec);
    if (!data_folder) continue;
    int tables = 0;
    // Looks only at the folder's direct entries and counts .DBF and .dbf alike. A folder without
    // tables is left out of the result, so an empty print folder alone does not make dir look like
    // a plant.
    for (const auto& f : fs::directory_iterator(path, ec)) {
      if (lower(f.path().extension().string()) == ".dbf") ++tables;
    }
    if (tables > 0) {
      found.push_back(path.filename().string() + " (" + std::to_string(tables) + " 개 표)");
    }
  }
  return found;
}

// Nothing is rolled back: an exception leaves behind the folders and tables made so far. As
// config.kel comes last, a run that fails earlier has not written it.
void create_plant(const fs::path& dir, bool demo, std::string_view station_name) {
  std::error_code ec;
  for (const char* folder : kFolders) {
    // Missing parents are made too, and a folder that already exists is no error, so a run over an
    // existing plant gets past this loop.
    fs::create_directories(dir / folder, ec);
    if (ec) {
      throw keld::Error("cannot create folder " + (dir / folder).string() + ": " + ec.message(),
                        "create_plant");
    }
  }

  const Paths paths(dir);
  for (const NewTable& t : kTables) {
    xbase::Table::create(table_path(paths, t.stored), t.layout());
  }
  // Sets 0 to 9 share one layout. They must exist before fill_demo, which adds rows to set 1; the
  // others stay empty.
  for (int n = 0; n <= 9; ++n) {
    xbase::Table::create(paths.resolve_table(Paths::mdesign_set(n)).string(), mdesign_layout());
  }

  write_default_layouts(dir);

  xbase::Session session;
  std::string name_tel = k(station_name);
  // A station name passed in wins over the demo name, even in a demo plant.
  if (name_tel.empty() && demo) name_tel = k("한빛레미콘 출하실 031-555-1234");
  fill_defaults(session, paths, name_tel);
  if (demo) fill_demo(session, paths);

  const fs::path config = dir / "config.kel";
  std::ofstream out(config, std::ios::binary | std::ios::trunc);
  const std::string bytes = default_config_kel();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk may show in the stream's state only now; the test
  // has to come after it.
  out.close();
  if (!out) throw keld::Error("cannot write " + config.string(), "create_plant");
}

}  // namespace keld::data
