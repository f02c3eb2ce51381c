// The table structures: each is a valid dBase structure, keeps the widths the system relies on,
// and every value that one table copies into another fits there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/paths.h"
#include "data/layouts.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace {

using keld::data::LayoutFn;
using xbase::FieldDef;
using xbase::FieldType;
using xbase::Structure;

// Checks the structures that the layout functions return, by value and not through files. A name
// table lets the case tables refer to layouts by short strings, which layout() and field() turn
// into a Structure and one of its fields. Some tests hold types and widths against fixed lists;
// others take two tables and ask fits() whether a value survives the copy from one to the other.
// The work area plan is checked last, since its entries refer to the same layout functions.
struct Named {
  const char* name;
  LayoutFn fn;
};

// layout() searches only here, so a layout function without a row is not covered by the structure
// test and cannot be named in the case tables below.
const Named kLayouts[] = {
    {"yejung", &keld::data::yejung_layout},     {"songjang", &keld::data::songjang_layout},
    {"song_buf", &keld::data::song_buf_layout}, {"wator", &keld::data::wator_layout},
    {"mdesign", &keld::data::mdesign_layout},   {"mdesign_log", &keld::data::mdesign_log_layout},
    {"ch_ip", &keld::data::ch_ip_layout},       {"ger", &keld::data::ger_layout},
    {"hyun", &keld::data::hyun_layout},         {"carno", &keld::data::carno_layout},
    {"baehap", &keld::data::baehap_layout},     {"goljae", &keld::data::goljae_layout},
    {"siment", &keld::data::siment_layout},     {"hoching", &keld::data::hoching_layout},
    {"etc", &keld::data::etc_layout},           {"im_song1", &keld::data::im_song1_layout},
    {"wap_keld", &keld::data::wap_keld_layout}, {"wap_song", &keld::data::wap_song_layout},
    {"seo", &keld::data::seo_layout},           {"pp", &keld::data::pp_layout},
};

// Calls the layout function anew each time and returns the result by value, so a caller who wants
// to keep a pointer to a field must first keep the structure in a variable.
Structure layout(const std::string& name) {
  for (const Named& n : kLayouts) {
    if (name == n.name) return n.fn();
  }
  // The fatal gtest macros return without a value and cannot stand in a function that returns a
  // Structure. The failure is noted here, and the empty structure makes field() give null, which
  // the case loops catch with ASSERT_NE.
  ADD_FAILURE() << "no layout " << name;
  return {};
}

// The result points into s and dies with it. A temporary may be passed only when the pointer is
// used up in the same expression, as in field(layout("pp"), "G1")->length. Names are compared
// exactly, so a Hangul name must come in its stored form, not in UTF-8.
const FieldDef* field(const Structure& s, const std::string& name) {
  for (const FieldDef& f : s) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// A dBase numeric length counts the decimals and the point as well: N(7,2) leaves 7 - 2 - 1 = 4
// places before the point, N(4,0) keeps all 4.
int integer_digits(const FieldDef& f) {
  return f.decimals > 0 ? f.length - f.decimals - 1 : f.length;
}

// A value of field `from` can be stored in `to` without being cut or turned into asterisks.
::testing::AssertionResult fits(const FieldDef& from, const FieldDef& to) {
  // Types must be equal before widths mean anything. Numbers are then judged by their digits,
  // while the other types fall through to the plain length comparison.
  if (from.type != to.type) return ::testing::AssertionFailure() << "types differ";
  if (from.type == FieldType::Numeric) {
    // Equal lengths are not enough for numbers. N(7,2) into N(7,3) fails because only 3 places are
    // left for 4 digits, and N(5,2) into N(5,0) fails because the decimals are lost. N(5,2) into
    // N(7,2), the S_LUBE to LUBE copy below, fits: 4 places for 2 digits and the same decimals.
    if (integer_digits(to) < integer_digits(from) || to.decimals < from.decimals) {
      return ::testing::AssertionFailure()
             << "N(" << to.length << "," << to.decimals << ") cannot hold N(" << from.length << ","
             << from.decimals << ")";
    }
  } else if (to.length < from.length) {
    return ::testing::AssertionFailure() << to.length << " < " << from.length;
  }
  return ::testing::AssertionSuccess();
}

TEST(Layouts, EveryStructureIsAValidDbaseStructure) {
  for (const Named& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const Structure s = n.fn();
    // An empty structure would pass the field loop without a single check.
    ASSERT_FALSE(s.empty());
    std::set<std::string> names;
    int record_length = 1;  // the deletion flag
    for (const FieldDef& f : s) {
      SCOPED_TRACE(f.name);
      ASSERT_GE(f.name.size(), 1u);
      // The limit is in bytes: a Hangul syllable takes two in code page 949, so such a name has
      // room for five syllables.
      EXPECT_LE(f.name.size(), 10u);
      EXPECT_FALSE(f.name[0] >= '0' && f.name[0] <= '9');
      for (char ch : f.name) {
        // Where char is signed, a Hangul byte would be negative and never reach the c >= 0x80 test
        // without this cast.
        auto c = static_cast<unsigned char>(ch);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
        EXPECT_TRUE(ok) << "byte " << int(c);
      }
      EXPECT_TRUE(names.insert(f.name).second) << "duplicate";
      switch (f.type) {
        case FieldType::Character:
          EXPECT_TRUE(f.length >= 1 && f.length <= 254);
          EXPECT_EQ(f.decimals, 0);
          break;
        case FieldType::Numeric:
          EXPECT_TRUE(f.length >= 1 && f.length <= 20);
          // A number with decimals needs a place before the point: length 3 with 2 decimals leaves
          // 3 - 2 - 1 = 0 and fails, length 4 passes.
          EXPECT_TRUE(f.decimals == 0 || integer_digits(f) >= 1);
          break;
        case FieldType::Date:
          EXPECT_EQ(f.length, 8);
          break;
        case FieldType::Logical:
          EXPECT_EQ(f.length, 1);
          break;
      }
      record_length += f.length;
    }
    // The limit applies to the whole record, flag included: fields of 8, 4 and 7 bytes would count
    // as 1 + 8 + 4 + 7 = 20.
    EXPECT_LE(record_length, 4000);
  }
}

// A width changed on purpose has to be changed in this list too. Fields that are not listed may
// change without failing here, though the copy tests below may still object.
TEST(Layouts, FixedWidthsAsTheSystemReliesOnThem) {
  struct Case {
    const char* layout;
    const char* field;
    FieldType type;
    int length;
    int decimals;
  };
  const FieldType c = FieldType::Character, n = FieldType::Numeric, d = FieldType::Date;
  const Case cases[] = {
      {"yejung", "CODE", n, 2, 0},   {"yejung", "SCODE", c, 6, 0},
      {"yejung", "HCODE", c, 4, 0},  {"yejung", "GNO", c, 1, 0},
      {"yejung", "SNO", c, 1, 0},    {"yejung", "BCODE", c, 5, 0},
      {"yejung", "YE", n, 7, 2},     {"yejung", "CH", n, 7, 2},
      {"yejung", "JAN", n, 7, 2},    {"yejung", "NUGE", n, 3, 0},
      {"yejung", "F_TIME", c, 4, 0}, {"yejung", "F_CARNO", c, 4, 0},
      {"yejung", "HON", n, 1, 0},    {"yejung", "SPC_TIME", c, 3, 0},
      {"yejung", "PRT", n, 1, 0},    {"songjang", "CONO", n, 4, 0},
      {"songjang", "CODE", n, 2, 0}, {"songjang", "TIME", c, 4, 0},
      {"songjang", "CNO", c, 4, 0},  {"songjang", "BNO", c, 1, 0},
      {"songjang", "CHEK", n, 1, 0}, {"songjang", "CHEK_CONT", c, 4, 0},
      {"songjang", "PRT", n, 1, 0},  {"songjang", "DATE", d, 8, 0},
      {"songjang", "LUBE", n, 7, 2}, {"ch_ip", "CODE", n, 2, 0},
      {"ch_ip", "CHK", n, 1, 0},     {"ch_ip", "LUBE", n, 5, 2},
      {"ch_ip", "S_LUBE", n, 5, 2},  {"ch_ip", "CNO", c, 4, 0},
      {"ch_ip", "TIME", c, 4, 0},    {"ch_ip", "BNO", c, 1, 0},
      {"ger", "GCODE", c, 6, 0},     {"hyun", "HCODE", c, 4, 0},
      {"carno", "CNO", c, 4, 0},     {"baehap", "BCODE", c, 5, 0},
      {"baehap", "BGMAX", c, 2, 0},  {"baehap", "BHCGD", c, 3, 0},
      {"baehap", "BSLMP", c, 2, 0},  {"baehap", "TYPE", c, 9, 0},
      {"goljae", "GNO", c, 1, 0},    {"siment", "SNO", c, 1, 0},
      {"wator", "CNO", c, 4, 0},     {"wator", "DATE", d, 8, 0},
      {"mdesign", "CODE", n, 4, 0},  {"mdesign", "HCGD", n, 3, 0},
      {"mdesign", "SLMP", n, 2, 0},  {"etc", "YEJUNG", c, 1, 0},
      {"etc", "DONG", c, 1, 0},      {"wap_keld", "DATE", d, 8, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.layout) + "." + k.field);
    // Kept in a variable because f points into it for the rest of the loop body.
    const Structure s = layout(k.layout);
    const FieldDef* f = field(s, k.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, k.type);
    EXPECT_EQ(f->length, k.length);
    EXPECT_EQ(f->decimals, k.decimals);
  }
}

// Masters -> schedule row -> queue slot -> ticket: every picker and issue copies these.
TEST(Layouts, CopiedValuesFitWhereTheyAreCopied) {
  struct Copy {
    const char *from_layout, *from_field, *to_layout, *to_field;
  };
  // Each row is checked in one direction only, so the receiving field may be wider. CNO in carno
  // and F_CARNO in yejung are both 4 bytes; widening only CNO would make this test fail, because
  // the longer number would be cut in the schedule row.
  const Copy copies[] = {
      {"ger", "GCODE", "yejung", "SCODE"},
      {"ger", "GERAE", "yejung", "SAHO"},
      {"ger", "TEL", "yejung", "S_TEL"},
      {"ger", "REMK", "yejung", "S_GER"},
      {"hyun", "HCODE", "yejung", "HCODE"},
      {"hyun", "HYUNJANG", "yejung", "HYUN"},
      {"hyun", "TEL", "yejung", "H_TEL"},
      {"hyun", "REMK", "yejung", "S_HYUN"},
      {"goljae", "GNO", "yejung", "GNO"},
      {"goljae", "GOL", "yejung", "GOL"},
      {"goljae", "AIR", "yejung", "AIR"},
      {"siment", "SNO", "yejung", "SNO"},
      {"siment", "SIMENT", "yejung", "SIMEN"},
      {"baehap", "BCODE", "yejung", "BCODE"},
      {"baehap", "TYPE", "yejung", "BHAP"},
      {"baehap", "HONH", "yejung", "HONHWA"},
      {"baehap", "HONNAME", "yejung", "HONNAME"},
      {"baehap", "HONQTY", "yejung", "HONQTY"},
      {"baehap", "FLYNAME", "songjang", "SIMEN1"},
      {"baehap", "HONH", "songjang", "HONHWA"},
      {"baehap", "BCODE", "ch_ip", "M_BCODE"},
      {"baehap", "TYPE", "ch_ip", "M_BHAP"},
      {"carno", "CNO", "ch_ip", "CNO"},
      {"carno", "NAME", "ch_ip", "NAME"},
      {"carno", "CNAME", "ch_ip", "CNO1"},
      {"carno", "CNO", "wator", "CNO"},
      {"carno", "NAME", "wator", "NAME"},
      {"carno", "CNO", "yejung", "F_CARNO"},
      {"carno", "CNO", "song_buf", "F_CARNO"},
      {"carno", "CNO", "songjang", "AIR"},
      {"goljae", "GNO", "song_buf", "GNO"},
      {"siment", "SNO", "song_buf", "SNO"},
      {"goljae", "AIR", "song_buf", "AIR"},
      {"yejung", "CH", "songjang", "NUGE2"},
      {"ch_ip", "S_LUBE", "songjang", "LUBE"},
  };
  for (const Copy& cp : copies) {
    SCOPED_TRACE(std::string(cp.from_layout) + "." + cp.from_field + " -> " + cp.to_layout + "." +
                 cp.to_field);
    const Structure from = layout(cp.from_layout), to = layout(cp.to_layout);
    const FieldDef* f = field(from, cp.from_field);
    const FieldDef* t = field(to, cp.to_field);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(t, nullptr);
    // Not fatal, so one run reports every pair that does not fit; only a missing field stops the
    // test.
    EXPECT_TRUE(fits(*f, *t));
  }
}

// Whole rows copied field by field: every common field must fit in the receiving table.
TEST(Layouts, RowCopiesKeepEveryCommonField) {
  struct RowCopy {
    const char *from, *to;
  };
  const RowCopy copies[] = {
      {"yejung", "songjang"},     {"ch_ip", "songjang"},    {"songjang", "song_buf"},
      {"yejung", "wap_keld"},     {"songjang", "wap_song"}, {"songjang", "im_song1"},
      {"mdesign", "mdesign_log"}, {"yejung", "ch_ip"},
  };
  for (const RowCopy& rc : copies) {
    const Structure from = layout(rc.from), to = layout(rc.to);
    int common = 0;
    for (const FieldDef& f : from) {
      const FieldDef* t = field(to, f.name);
      // Fields are paired by name, wherever they stand in the two structures. One that the target
      // lacks is not part of the copy and is skipped.
      if (t == nullptr) continue;
      ++common;
      SCOPED_TRACE(std::string(rc.from) + " -> " + rc.to + ": " + f.name);
      EXPECT_TRUE(fits(f, *t));
    }
    // Without this floor, a pair of tables whose names no longer match would compare nothing and
    // pass.
    EXPECT_GE(common, 4) << rc.from << " -> " << rc.to;
  }
  // The print buffer and the day's mix log are their records plus a few fields, in the same
  // positions (the set editor finds fields by position).
  const Structure song = layout("songjang"), buf = layout("song_buf");
  const Structure md = layout("mdesign"), log = layout("mdesign_log");
  // The loops below index the longer structure by positions of the shorter one, so the sizes must
  // be settled first.
  ASSERT_GE(buf.size(), song.size());
  ASSERT_GE(log.size(), md.size());
  // Extra fields may stand only after the shared ones. A field inserted in the middle of song_buf
  // would move every later name by one place and fail here.
  for (size_t i = 0; i < song.size(); ++i) EXPECT_EQ(buf[i].name, song[i].name);
  for (size_t i = 0; i < md.size(); ++i) EXPECT_EQ(log[i].name, md[i].name);
  EXPECT_NE(field(log, "CONO"), nullptr);
  EXPECT_NE(field(log, "DATE"), nullptr);
}

TEST(Layouts, QueueSlotHoldsTheMortarRowAndTheMixText) {
  const Structure q = layout("ch_ip");
  // A mortar row: 10 bytes of the site name and "(몰탈추가)".
  const int mortar_site = 10 + static_cast<int>(xbase::cp949("(몰탈추가)").size());
  // Measured in code page 949, the suffix has four syllables of two bytes and two brackets, 4 * 2
  // + 2 = 10, so HYUN needs at least 10 + 10 = 20 bytes. Counting the UTF-8 text instead would
  // give 14 for the suffix.
  EXPECT_GE(field(q, "HYUN")->length, mortar_site);
  // The grid's mix text: the schedule's BHAP at full width and 9 bytes of the admixture.
  EXPECT_GE(field(q, "TYPE")->length, field(layout("yejung"), "BHAP")->length + 9);
  EXPECT_GE(field(layout("yejung"), "BHAP")->length, 9);

  const std::string p1 = keld::data::ch_ip_printed_field(1);
  const std::string p2 = keld::data::ch_ip_printed_field(2);
  EXPECT_NE(p1, p2);
  for (const std::string& p : {p1, p2}) {
    ASSERT_NE(field(q, p), nullptr) << p;
    EXPECT_EQ(field(q, p)->type, FieldType::Logical);
  }
  // Only 1 and 2 name a printed flag. The numbers just outside that range and a negative one must
  // throw, so a wrong number cannot pass as a field name.
  for (int bad : {0, 3, -1}) EXPECT_THROW(keld::data::ch_ip_printed_field(bad), keld::Error);
}

TEST(Layouts, GravelPositionsPointAtTheGravelQuantities) {
  const std::vector<int> g = keld::data::default_gravel_positions();
  ASSERT_EQ(g.size(), 4u);
  // A set drops repeats, so a size of 4 shows that the four positions differ.
  EXPECT_EQ(std::set<int>(g.begin(), g.end()).size(), 4u);
  for (const char* name : {"mdesign", "mdesign_log"}) {
    const Structure s = layout(name);
    for (int pos : g) {
      // Positions count from 1, hence pos - 1 below. A position of 0 or past the end would index
      // outside the structure, so it stops the test.
      ASSERT_TRUE(pos >= 1 && pos <= static_cast<int>(s.size())) << pos;
      EXPECT_EQ(s[pos - 1].type, FieldType::Numeric);
      // A search from the right that may start no later than 0 can match only at the beginning,
      // which makes this a prefix test.
      EXPECT_EQ(s[pos - 1].name.rfind("GRAVEL", 0), 0u) << s[pos - 1].name;
    }
  }
  // The G fields store a field number as digits, so the width must hold the highest one: a log of
  // 120 fields would need a width of 3.
  const int pp_width = field(layout("pp"), "G1")->length;
  EXPECT_GE(pp_width, static_cast<int>(std::to_string(layout("mdesign_log").size()).size()));
}

TEST(Layouts, PlantConstantsKeepTheirHangulNames) {
  const Structure h = layout("hoching");
  for (const char* name : {"배치수1", "배치수2", "출하자", "표특", "모래", "비고1"}) {
    SCOPED_TRACE(name);
    // The UTF-8 name from this source becomes the bytes stored in the table. Converting them back
    // below must give the same name, which shows that no character was lost on the way.
    const std::string stored = keld::data::hoching_field(name);
    ASSERT_NE(field(h, stored), nullptr);
    EXPECT_EQ(xbase::utf8(stored), name);
  }
  for (const char* name : {"AIR1", "AIR2", "YUM"}) EXPECT_NE(field(h, name), nullptr) << name;
  // The clerk's name goes onto the ticket; a three-syllable name must fit.
  EXPECT_GE(field(h, keld::data::hoching_field("출하자"))->length, 6);
}

TEST(WorkAreaPlan, AreasAndAliasesAreUniqueAndTablesResolve) {
  const auto& plan = keld::data::work_area_plan();
  ASSERT_FALSE(plan.empty());
  std::set<int> areas;
  std::set<std::string> aliases;
  keld::Paths paths("/plant");
  for (const auto& p : plan) {
    SCOPED_TRACE(p.area);
    EXPECT_TRUE(areas.insert(p.area).second);
    // Several areas may go without an alias; the first test keeps empty ones out of the set. The
    // others are compared in upper case, so two names that differ only in case count as a
    // duplicate.
    EXPECT_TRUE(p.alias.empty() || aliases.insert(xbase::upper(p.alias)).second) << p.alias;
    EXPECT_TRUE(!p.at_load || p.layout != nullptr) << "the load step opens what it must create";
    std::string stored = p.table;
    for (const char* ph : {"<yymmdd>", "<n>"}) {
      // A digit takes the place of the day or set number, because only a name without placeholders
      // is a path that can be resolved.
      size_t at = stored.find(ph);
      if (at != std::string::npos) stored.replace(at, std::string(ph).size(), "1");
    }
    EXPECT_NO_THROW(paths.resolve_table(stored)) << stored;
  }
  // Together with the uniqueness check above, this means the area numbers rise strictly.
  EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end(),
                             [](const auto& a, const auto& b) { return a.area < b.area; }));

  // The areas other modules select by number.
  struct Known {
    int area;
    const char* alias;
    xbase::Mode mode;
  };
  const Known known[] = {
      {1, "CH_IP1", xbase::Mode::Shared},    {2, "CH_IP2", xbase::Mode::Shared},
      {4, "KELD_SONG", xbase::Mode::Shared}, {10, "KELD_YEJUNG", xbase::Mode::Shared},
      {51, "", xbase::Mode::Exclusive},      {61, "", xbase::Mode::Exclusive}};
  for (const Known& k : known) {
    const auto* p = keld::data::find_area(k.area);
    ASSERT_NE(p, nullptr) << k.area;
    EXPECT_EQ(p->alias, k.alias);
    EXPECT_EQ(p->mode, k.mode);
  }
  // A number that the plan leaves out gives null, so callers must test the result. Giving area 3
  // to a table would fail here.
  EXPECT_EQ(keld::data::find_area(3), nullptr);
  // The plan must hold the layout function itself. The result needs no null check because area 10
  // was already found in the loop above.
  EXPECT_EQ(keld::data::find_area(10)->layout, &keld::data::yejung_layout);
}

}  // namespace
