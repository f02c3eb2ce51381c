#pragma once
// Three days of tickets and two days of water trucks in a plant folder, for the reports and the
// history views:
//
//   SO240301  t1 truck 0012 customer 100001  6.00
//             t2 truck 0034 customer 200001  5.00
//   SO240302  t3 truck 0012 customer 100001  4.00  CHEK 1 (deleted)
//             t4 truck 0012 customer 200001  3.00  CHEK 5 (return load)
//             t5 truck 0034 customer 300001  2.50  CHEK 2 (re-issued)
//             t6 truck 0034 customer 300001  0.00  (same schedule row as t5)
//   SO240303  t7 truck 0012 customer 100001  6.00  HON 1
//             t8 truck 0012 customer 100001  9.00  row marked deleted
//   WA240302  0099 박민수 3 trips
//   WA240303  0099 박민수 2 trips, 0012 김철수 1 trip
//
// Truck 0012 is always driven by 김철수, 0034 by 이영호. Ticket numbers start again at 1 every
// day. Each customer has one site and one mix, so t1, t3 and t7 differ only by their day. The
// schedule files YE240301..03 hold one row per schedule code used that day.
//
// The building blocks are public so a test can write days of its own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/paths.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keldtest {

struct FixtureTicket {
  int cono = 0;
  int code = 0;        // schedule row
  std::string cno;     // truck
  std::string scode;   // customer
  const char* lube{};  // m3 as text, "6.00"
  int chek = 0;
  xbase::Date date{};    // empty: the day of the file
  std::string time;      // hhmm; empty: 0800 + cono minutes
  bool deleted = false;  // the row is marked deleted in the file
  int hon = 0;
};

struct FixtureWater {
  std::string cno;
  std::string name;  // UTF-8
  int trips = 0;
  xbase::Date date{};  // empty: the day of the file
};

// Driver, customer, site and mix of the fixture's trucks and customers (UTF-8).
inline std::string fixture_driver(const std::string& cno) {
  if (cno == "0012") return "김철수";
  if (cno == "0034") return "이영호";
  if (cno == "0099") return "박민수";
  return "기사" + cno;
}

struct FixtureCustomer {
  const char* scode;
  const char* saho;
  const char* hcode;
  const char* hyun;
  const char* bcode;
  const char* bhap;
};

inline FixtureCustomer fixture_customer(const std::string& scode) {
  if (scode == "200001")
    return {"200001", "경기도 건설본부", "0007", "안산 배수지 공사", "2001", "40-180-08"};
  if (scode == "300001")
    return {"300001", "한국토지주택공사", "0008", "군부대 막사 신축", "1002", "25-210-15"};
  return {"100001", "(주)대한건설", "0001", "동탄2 아파트 신축현장", "1003", "25-240-15"};
}

inline xbase::Decimal fixture_m3(const char* text) {
  auto d = xbase::Decimal::parse(text ? text : "0");
  if (!d) throw std::runtime_error(std::string("bad m3 in a fixture: ") + text);
  return *d;
}

inline std::string chek_text(int chek) {
  switch (chek) {
    case 1:
      return "삭제";
    case 2:
      return "재발";
    case 3:
      return "수정";
    case 4:
      return "호기";
    case 5:
      return "회차";
    case 6:
      return "탕수";
    default:
      return "";
  }
}

// Writes (replacing) the ticket file of `day` under the plant.
inline void write_fixture_tickets(const std::filesystem::path& plant, const xbase::Date& day,
                                  const std::vector<FixtureTicket>& tickets) {
  const keld::Paths paths(plant);
  const std::string path = paths.day_path(keld::DayFile::Tickets, day).string();
  xbase::Table::create(path, keld::data::songjang_layout());
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
  for (const FixtureTicket& k : tickets) {
    const FixtureCustomer c = fixture_customer(k.scode);
    std::string time = k.time;
    if (time.empty()) {
      const int minutes = 8 * 60 + k.cono;
      time = std::to_string(100 + minutes / 60 % 24).substr(1) +
             std::to_string(100 + minutes % 60).substr(1);
    }
    t.append({{"CONO", k.cono},
              {"CODE", k.code},
              {"SCODE", k.scode},
              {"SAHO", xbase::cp949(c.saho)},
              {"HCODE", c.hcode},
              {"HYUN", xbase::cp949(c.hyun)},
              {"BCODE", c.bcode},
              {"BHAP", c.bhap},
              {"DATE", k.date.empty() ? day : k.date},
              {"TIME", time},
              {"CNO", k.cno},
              {"NAME", xbase::cp949(fixture_driver(k.cno))},
              {"LUBE", fixture_m3(k.lube)},
              {"BNO", k.cno == "0034" ? "2" : "1"},
              {"CHEK", k.chek},
              {"CHEK_CONT", xbase::cp949(chek_text(k.chek))},
              {"HON", k.hon}});
    if (k.deleted) t.delete_();
  }
}

// Writes (replacing) the water-truck file of `day` under the plant.
inline void write_fixture_water(const std::filesystem::path& plant, const xbase::Date& day,
                                const std::vector<FixtureWater>& rows) {
  const keld::Paths paths(plant);
  const std::string path = paths.day_path(keld::DayFile::Water, day).string();
  xbase::Table::create(path, keld::data::wator_layout());
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
  for (const FixtureWater& w : rows) {
    t.append({{"CNO", w.cno},
              {"NAME", xbase::cp949(w.name)},
              {"WA_NUGE1", w.trips},
              {"DATE", w.date.empty() ? day : w.date}});
  }
}

// Writes (replacing) the schedule file of `day`: one row per schedule code of the tickets, with
// the customer of its first ticket, 30 m3 planned and the tickets' volume shipped.
inline void write_fixture_schedule(const std::filesystem::path& plant, const xbase::Date& day,
                                   const std::vector<FixtureTicket>& tickets) {
  const keld::Paths paths(plant);
  const std::string path = paths.day_path(keld::DayFile::Schedule, day).string();
  xbase::Table::create(path, keld::data::yejung_layout());
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path, xbase::Mode::Exclusive);
  std::vector<int> done;
  for (const FixtureTicket& k : tickets) {
    if (std::find(done.begin(), done.end(), k.code) != done.end()) continue;
    done.push_back(k.code);
    xbase::Decimal shipped;
    int trucks = 0;
    for (const FixtureTicket& o : tickets) {
      if (o.code != k.code || o.deleted || o.chek == 1 || o.chek == 5) continue;
      shipped = shipped + fixture_m3(o.lube);
      ++trucks;
    }
    const xbase::Decimal planned = fixture_m3("30.00");
    const FixtureCustomer c = fixture_customer(k.scode);
    t.append({{"CODE", k.code},
              {"SCODE", k.scode},
              {"SAHO", xbase::cp949(c.saho)},
              {"HCODE", c.hcode},
              {"HYUN", xbase::cp949(c.hyun)},
              {"BCODE", c.bcode},
              {"BHAP", c.bhap},
              {"YE", planned},
              {"CH", shipped},
              {"JAN", planned - shipped},
              {"NUGE", trucks}});
  }
}

inline xbase::Date fixture_day(int d) { return *xbase::Date::make(2024, 3, d); }

// A ticket of the fixture's kind; the rest of its fields are set on the result.
inline FixtureTicket fixture_ticket(int cono, int code, const std::string& cno,
                                    const std::string& scode, const char* lube, int chek = 0) {
  FixtureTicket t;
  t.cono = cono;
  t.code = code;
  t.cno = cno;
  t.scode = scode;
  t.lube = lube;
  t.chek = chek;
  return t;
}

inline std::vector<FixtureTicket> fixture_tickets(int day) {
  switch (day) {
    case 1:
      return {fixture_ticket(1, 1, "0012", "100001", "6.00"),
              fixture_ticket(2, 2, "0034", "200001", "5.00")};
    case 2:
      return {fixture_ticket(1, 1, "0012", "100001", "4.00", 1),
              fixture_ticket(2, 2, "0012", "200001", "3.00", 5),
              fixture_ticket(3, 3, "0034", "300001", "2.50", 2),
              fixture_ticket(4, 3, "0034", "300001", "0.00")};
    case 3: {
      FixtureTicket t7 = fixture_ticket(1, 1, "0012", "100001", "6.00");
      t7.hon = 1;
      FixtureTicket t8 = fixture_ticket(2, 1, "0012", "100001", "9.00");
      t8.deleted = true;
      return {t7, t8};
    }
    default:
      return {};
  }
}

// The whole fixture under an existing plant folder (see create_plant).
inline void write_report_fixture(const std::filesystem::path& plant) {
  for (int d = 1; d <= 3; ++d) {
    write_fixture_tickets(plant, fixture_day(d), fixture_tickets(d));
    write_fixture_schedule(plant, fixture_day(d), fixture_tickets(d));
  }
  write_fixture_water(plant, fixture_day(2), {{"0099", "박민수", 3}});
  write_fixture_water(plant, fixture_day(3), {{"0099", "박민수", 2}, {"0012", "김철수", 1}});
}

// Writes `bytes` (blank-padded to the field) into a field of stored row `recno` as they stand,
// past the engine: a damaged value such as asterisks or letters in a number field.
inline void poke_field(const std::filesystem::path& file, std::uint32_t recno,
                       const std::string& field, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char head[32];
  f.read(reinterpret_cast<char*>(head), 32);
  const unsigned header = head[8] | (head[9] << 8), record = head[10] | (head[11] << 8);
  unsigned offset = 1;
  for (unsigned at = 32; at + 32 <= header; at += 32) {
    char d[32];
    f.seekg(at);
    f.read(d, 32);
    if (d[0] == '\x0D') break;
    const unsigned length = static_cast<unsigned char>(d[16]);
    if (std::strncmp(d, field.c_str(), 11) == 0) {
      std::string v = bytes;
      v.resize(length, ' ');
      f.seekp(std::streamoff(header + (recno - 1) * record + offset));
      f.write(v.data(), std::streamsize(v.size()));
      if (!f) throw std::runtime_error("poke_field: cannot write " + file.string());
      return;
    }
    offset += length;
  }
  throw std::runtime_error("poke_field: no field " + field + " in " + file.string());
}

}  // namespace keldtest
