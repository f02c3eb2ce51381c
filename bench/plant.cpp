/*
 * Fills a folder with day tables of made-up tickets and, on request, water-truck trips.
 * generate_plant first compares a stamp file with the wanted options and returns at once if it
 * matches and the files exist; otherwise it rewrites each day through the table engine. One
 * TicketMaker serves the whole run, so its generator state carries on from ticket to ticket and
 * day to day. The stamp is removed before the first table is written and comes back after the
 * last, so a run that breaks off is redone next time.
 */
#include "plant.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "xbase/codepage.h"

namespace keld::bench {

namespace fs = std::filesystem;

// The names here and those assigned in TicketMaker::make belong together: a field added, renamed
// or dropped needs the same change there.
xbase::Structure ticket_structure() {
  using xbase::C;
  using xbase::D;
  using xbase::N;
  // Character widths count bytes, and a Hangul syllable takes two in code page 949. The
  // five-syllable value make gives SIMEN1 fills its 10 bytes exactly, so a longer one would not
  // fit.
  return {
      N("CONO", 4),    N("CODE", 2),      C("SCODE", 4),     C("SAHO", 40),    C("HCODE", 4),
      C("HYUN", 40),   C("S_TEL", 14),    C("S_GER", 20),    C("H_TEL", 14),   C("S_HYUN", 20),
      C("BCODE", 4),   C("BHAP", 20),     C("GOL", 2),       C("SIMEN", 2),    N("SI_USE", 4),
      N("HON", 3),     N("PRT", 1),       C("HONHWA", 10),   C("HONNAME", 10), N("HONQTY", 6, 2),
      C("SIMEN1", 10), N("SI_USE1", 5),   D("DATE"),         C("TIME", 4),     C("CNO", 4),
      C("NAME", 10),   C("CNO1", 12),     C("AIR", 4),       N("NUGE1", 4),    N("NUGE2", 7, 2),
      N("LUBE", 5, 2), N("MOLTAL", 5, 2), C("M_BCODE", 4),   C("M_BHAP", 20),  N("MOLLUBE", 5, 2),
      C("BNO", 1),     N("CHEK", 1),      C("CHEK_CONT", 4), C("DANGA", 10)};
}

xbase::Structure water_structure() {
  using xbase::C;
  using xbase::D;
  using xbase::N;
  return {C("CNO", 4), C("NAME", 10), N("WA_NUGE1", 4), C("CHECK", 10), D("DATE")};
}

// A xorshift state of zero would yield zero forever, so seed 0 is replaced by 1.
TicketMaker::TicketMaker(unsigned seed) : state_(seed ? seed : 1) {}

// xorshift32: the same sequence on every platform and library.
unsigned TicketMaker::next() {
  // The shifts rely on a 32-bit unsigned, whose high bits drop off on the left. From state 1 the
  // steps give 8193, 8193 again and then 270369, which is both the result and the next state.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Each draw advances the shared state, so adding, removing or moving a next() call changes the
// later values of this ticket and of the tickets after it. Raise the stamp's version with such a
// change.
xbase::Assignments TicketMaker::make(const xbase::Date& day, int cono) {
  static constexpr std::array<const char*, 8> kCustomers = {
      "동양건설(주)", "한빛종합건설", "대림산업 현장사무소", "서해개발",
      "(주)미래토건", "청솔주택",     "태영건설 2공구",      "개인 김철수"};
  static constexpr std::array<const char*, 6> kSites = {
      "서울 강서구 마곡동 123-4", "김포시 고촌읍 신곡리",   "인천 서구 청라동 아파트 신축",
      "부천시 오정구 물류창고",   "고양시 덕양구 도로공사", "파주시 운정 3지구"};
  static constexpr std::array<const char*, 5> kMixes = {"25-240-15", "25-210-12", "19-180-08",
                                                        "25-300-18", "40-180-08"};
  static constexpr std::array<const char*, 6> kDrivers = {"김기사", "이영수", "박정호",
                                                          "최민준", "정대현", "강동원"};
  const unsigned c = next() % kCustomers.size();
  const unsigned s = next() % kSites.size();
  const unsigned m = next() % kMixes.size();
  // The truck number also picks the driver further down, so a truck keeps one driver on all its
  // tickets; sixty trucks over six names make ten trucks per name.
  const unsigned truck = next() % 60;
  // Spreads 1,500 tickets over the twelve hours from 06:00. Multiplying before dividing keeps the
  // fraction: ticket 750 gives 360 minutes, hence "1200". The outer modulo starts higher numbers
  // at 06:00 again, so no time passes 17:59.
  const int minute = 6 * 60 + cono * 12 * 60 / 1500 % (12 * 60);
  char time[8], cno[8], tel[16], code[8];
  std::snprintf(time, sizeof time, "%02d%02d", minute / 60, minute % 60);
  std::snprintf(cno, sizeof cno, "%04u", 1000 + truck);
  std::snprintf(tel, sizeof tel, "031-%03u-%04u", next() % 1000, next() % 10000);
  // There are fewer than ten sites, so the last digit is the site and the rest the customer:
  // customer 7 at site 5 gives "0075". Customer and site fields share this code.
  std::snprintf(code, sizeof code, "%04u", c * 10 + s);
  // Takes a count of the smallest unit, so 150 at scale 2 is 1.50 and no binary fraction is
  // involved.
  const auto dec = [](long long units, int scale) {
    return xbase::Decimal::from_units(units, scale);
  };
  const long long lube = 100 + next() % 500;  // 1.00 .. 5.99 m3
  // A braced list is evaluated left to right, so the draws inside it follow field order. MOLLUBE
  // draws a second time only when its first draw divides by 4, so tickets do not all use the same
  // number of draws.
  return {{"CONO", cono},
          {"CODE", static_cast<int>(1 + next() % 40)},
          {"SCODE", code},
          {"SAHO", xbase::cp949(kCustomers[c])},
          {"HCODE", code},
          {"HYUN", xbase::cp949(kSites[s])},
          {"S_TEL", tel},
          {"S_GER", xbase::cp949("월말 결제")},
          {"H_TEL", tel},
          {"S_HYUN", xbase::cp949("펌프카 대기")},
          {"BCODE", std::to_string(100 + m)},
          {"BHAP", kMixes[m]},
          {"GOL", "25"},
          {"SIMEN", "01"},
          {"SI_USE", static_cast<int>(300 + next() % 100)},
          {"HON", static_cast<int>(next() % 40)},
          {"PRT", static_cast<int>(next() % 2)},
          {"HONHWA", xbase::cp949("AE감수제")},
          {"HONNAME", xbase::cp949("슬래그")},
          {"HONQTY", dec(next() % 10000, 2)},
          {"SIMEN1", xbase::cp949("플라이애쉬")},
          {"SI_USE1", static_cast<int>(next() % 80)},
          {"DATE", day},
          {"TIME", time},
          {"CNO", cno},
          {"NAME", xbase::cp949(kDrivers[truck % kDrivers.size()])},
          {"CNO1", xbase::cp949("경기12가3456")},
          {"AIR", cno},
          {"NUGE1", static_cast<int>(1 + next() % 60)},
          {"NUGE2", dec(next() % 1000000, 2)},
          {"LUBE", dec(lube, 2)},
          {"MOLTAL", dec(0, 2)},
          {"M_BCODE", ""},
          {"M_BHAP", ""},
          {"MOLLUBE", dec(next() % 4 == 0 ? static_cast<long long>(next() % 200) : 0, 2)},
          {"BNO", std::to_string(1 + next() % 2)},
          {"CHEK", static_cast<int>(next() % 50 == 0 ? 1 : 0)},
          {"CHEK_CONT", ""},
          {"DANGA", ""}};
}

// Only ticket paths are returned; the water files are written beside them without being reported
// to the caller.
std::vector<std::string> generate_plant(const std::string& folder, const PlantOptions& opt) {
  const fs::path dir = fs::path(folder) / "sodbf";
  fs::create_directories(dir);
  std::ostringstream stamp_text;
  // The stamp knows the options but not the code that makes the rows. A change to the fields or
  // draws needs a new version word here, or folders written earlier are taken as current.
  stamp_text << "v1 " << opt.days << ' ' << opt.tickets_per_day << ' ' << opt.seed << ' '
             << opt.first_day.dbf();
  // Added only for a plant with water, so turning water on or off in the same folder changes the
  // stamp and rewrites the plant.
  if (opt.water_per_day > 0) stamp_text << " water " << opt.water_per_day;
  stamp_text << '\n';
  const fs::path water_dir = fs::path(folder) / "wadbf";
  auto water_path = [&](const xbase::Date& day) {
    return (water_dir / ("WA" + day.yymmdd() + ".DBF")).string();
  };
  const fs::path stamp = dir / "plant.stamp";

  std::vector<std::string> paths;
  bool all_there = true;
  for (int d = 0; d < opt.days; ++d) {
    paths.push_back((dir / ("SO" + opt.first_day.add_days(d).yymmdd() + ".DBF")).string());
    // Tests presence only: a deleted day file causes a full rewrite, an altered one does not.
    all_there = all_there && fs::exists(paths.back());
    if (opt.water_per_day > 0) {
      all_there = all_there && fs::exists(water_path(opt.first_day.add_days(d)));
    }
  }
  {
    // A missing stamp leaves the text empty, which never equals the wanted line. The block closes
    // the stream before the removal below, since Windows refuses to delete an open file.
    std::ifstream in(stamp);
    std::stringstream have;
    have << in.rdbuf();
    if (all_there && have.str() == stamp_text.str()) return paths;
  }
  fs::remove(stamp);

  TicketMaker maker(opt.seed);
  const xbase::Structure fields = ticket_structure();
  xbase::Session session;
  for (int d = 0; d < opt.days; ++d) {
    const xbase::Date day = opt.first_day.add_days(d);
    xbase::Table::create(paths[static_cast<std::size_t>(d)], fields);
    xbase::Table t =
        xbase::Table::open(session, paths[static_cast<std::size_t>(d)], xbase::Mode::Exclusive);
    // Ticket numbers restart at 1 each day while the draws run on, so the days differ.
    for (int cono = 1; cono <= opt.tickets_per_day; ++cono) t.append(maker.make(day, cono));
    if (opt.water_per_day > 0) {
      // Water trucks 2000.. with their own drivers; a few trips each, now and then no date.
      fs::create_directories(water_dir);
      const std::string wpath = water_path(day);
      xbase::Table::create(wpath, water_structure());
      xbase::Table w = xbase::Table::open(session, wpath, xbase::Mode::Exclusive);
      for (int i = 0; i < opt.water_per_day; ++i) {
        char cno[8];
        // Twenty trucks take turns as 2000 to 2019, clear of the ticket trucks 1000 to 1059; 60
        // rows give each three.
        std::snprintf(cno, sizeof cno, "%04d", 2000 + i % 20);
        xbase::Assignments row = {{"CNO", cno},
                                  {"NAME", xbase::cp949(i % 20 < 10 ? "물차기사" : "살수차")},
                                  {"WA_NUGE1", 1 + i % 3},
                                  {"CHECK", xbase::cp949("물차")}};
        // Every fifteenth row leaves DATE unassigned: of 60 rows, those at 0, 15, 30 and 45.
        if (i % 15 != 0) row.push_back({"DATE", day});
        w.append(row);
      }
    }
  }
  std::ofstream(stamp) << stamp_text.str();
  return paths;
}

}  // namespace keld::bench
