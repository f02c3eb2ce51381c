/*
 * Turns mix codes into numeric design keys, finds design rows by them, and opens a mix-design set
 * for editing with its columns resolved to field indices. Opening closes whatever held the work
 * area, adds the set's orders, opens PP and hands both tables to set_editor_columns, which
 * collects problems instead of stopping at the first. close_set_editing works on the table still
 * open in the same work area, so it must follow an opening.
 */
#include "records/mdesign_sets.h"

#include <QString>

#include "core/areas.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/station.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

constexpr const char* kCodeOrder = "MDBF_I";
constexpr const char* kSpecOrder = "MDBF_J";

struct Named {
  const char* header;
  const char* field;
  int width;
};

// The columns before the gravels and after them, as the editor shows them.
const Named kLead[] = {
    {"코드", "CODE", 6}, {"골재", "GMAX", 4}, {"강도", "HCGD", 4},
    {"슬럼", "SLMP", 6}, {" W/C% ", "WC", 5}, {" S/A% ", "SA", 5},
};
const Named kTail[] = {
    {" S1 ", "SAND", 5},    {" S2 ", "SAND2", 5},      {" S3 ", "SAND3", 5},
    {" C1 ", "CEMENT", 5},  {" C2 ", "CEMENT2", 5},    {" C3 ", "CEMENT3", 5},
    {" C4 ", "CEMENT4", 5}, {" W1 ", "WATER", 5},      {" W2 ", "WATER2", 5},
    {" A1 ", "ADM", 6},     {" A2 ", "ADM1", 6},       {" A3 ", "ADM2", 6},
    {" A4 ", "ADM3", 6},    {" 고형분율 ", "MBSA", 6}, {" 질량 ", "UTW", 5},
};

// A field the set lacks adds a message and no column, so the remaining columns still carry valid
// indices.
void add_named(const xbase::Table& set, const Named& n, SetColumns& out) {
  const int f = set.field_index(n.field);
  if (f < 0) {
    out.problems.push_back(std::string("배합 자료에 ") + n.field + " 필드가 없습니다.");
    return;
  }
  out.columns.push_back({n.header, f, n.width});
}

}  // namespace

// Trimming comes first, so padding does not count among the last three characters. "12-345" gives
// "1" + "345" = 1345, while "-240" gives nullopt because its first character is no digit. Four
// checked digits cannot overflow stoll.
std::optional<long long> mdesign_key(std::string_view bcode) {
  const std::string t = xbase::trim(bcode);
  if (t.size() < 4) return std::nullopt;
  const std::string k = t.substr(0, 1) + t.substr(t.size() - 3);
  for (char c : k) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(k);
}

bool locate_design(xbase::Table& set, std::string_view bcode) {
  const std::optional<long long> key = mdesign_key(bcode);
  const int code = set.field_index("CODE");
  if (!key || code < 0) {
    // Moves past the last record, so a caller that tests eof sees a miss here too.
    set.go(set.reccount() + 1);
    return false;
  }
  // The blank test keeps an empty CODE from matching key 0, which a code such as "0-000" gives.
  return set.locate([&](const xbase::Table& r) {
    const xbase::Decimal c = r.num(code);
    return !c.is_overflow() && !xbase::trim(r.text(code)).empty() && c.to_int() == *key;
  });
}

SetColumns set_editor_columns(const xbase::Table& set, xbase::Table* pp) {
  SetColumns out;
  for (const Named& n : kLead) add_named(set, n, out);
  if (!pp) {
    out.problems.push_back("SDBF\\PP 를 열 수 없어 G1 ~ G4 를 보일 수 없습니다.");
  } else {
    pp->go_top();
    // An empty PP gives this one message; the loop condition then skips all four gravels instead
    // of reporting each.
    if (pp->eof()) out.problems.push_back("SDBF\\PP 에 자료가 없어 G1 ~ G4 를 보일 수 없습니다.");
    for (int g = 1; g <= 4 && !pp->eof(); ++g) {
      const std::string name = "G" + std::to_string(g);
      const std::string header = " " + name + " ";
      const int f = pp->field_index(name);
      const xbase::Decimal v = f >= 0 ? pp->num(f) : xbase::Decimal::overflow();
      // A missing or overflowing value becomes -1, which fails the range test below before it can
      // serve as an index.
      const long long pos = v.is_overflow() ? -1 : v.to_int();
      if (f < 0) {
        out.problems.push_back("SDBF\\PP 에 " + name + " 필드가 없습니다.");
      } else if (pos < 1 || pos > set.field_count()) {
        out.problems.push_back("SDBF\\PP 의 " + name + " (" + xbase::trim(pp->text(f)) +
                               ") 는 배합 자료의 필드 번호가 아닙니다.");
      } else if (set.fields()[std::size_t(pos - 1)].type != xbase::FieldType::Numeric) {
        out.problems.push_back("SDBF\\PP 의 " + name + " (" + std::to_string(pos) + ") 는 " +
                               set.fields()[std::size_t(pos - 1)].name +
                               " 로 수량 필드가 아닙니다.");
      } else {
        // PP counts fields from 1 and the table from 0: a G1 of 7 shows the field at index 6.
        out.columns.push_back({header, int(pos - 1), 5});
      }
    }
  }
  for (const Named& n : kTail) add_named(set, n, out);
  return out;
}

std::string set_editor_title(int digit) {
  return " >   " + std::to_string(digit) +
         " 번 배합재료량 직접입력   [ F1=규격/코드,종료=ESC키,추가=CTRL+Y ]  < ";
}

SetColumns open_set_for_editing(Station& station, int digit, bool plant) {
  const std::string stored = Paths::mdesign_set(digit);
  const std::string alias = plant ? std::string("mdesign") : "mdesign" + std::to_string(digit);
  station.areas.close(area::kSet);
  xbase::Table& set = station.areas.open(area::kSet, station.resolve_table(stored), alias);
  set.add_field_order(kCodeOrder, "CODE");
  const int gmax = set.field_index("GMAX"), hcgd = set.field_index("HCGD"),
            slmp = set.field_index("SLMP");
  // The spec order needs all three fields; without one of them the set still opens, with code
  // order alone.
  if (gmax >= 0 && hcgd >= 0 && slmp >= 0) {
    set.add_order(kSpecOrder, [gmax, hcgd, slmp](const xbase::Table& r) {
      return r.text(gmax) + xbase::str(r.num(hcgd), 3) + xbase::str(r.num(slmp), 2);
    });
  }
  set.set_order(kCodeOrder);
  set.go_top();

  // Stays null unless the open inside the step returns, and set_editor_columns reports a null as a
  // PP that could not be opened.
  xbase::Table* pp = nullptr;
  station.step("mixbrow SDBF\\PP", [&] {
    station.areas.close(area::kPp);
    pp = &station.areas.open(area::kPp, station.resolve_table("SDBF\\PP"), "PP");
  });
  SetColumns cols = set_editor_columns(set, pp);
  if (!cols.problems.empty()) {
    QString text;
    for (const std::string& p : cols.problems) text += QString::fromStdString(p) + "\r";
    station.dialogs().ok("배합재료량", text.trimmed(), Dialogs::Icon::Exclamation);
  }
  return cols;
}

void close_set_editing(Station& station) {
  xbase::Table& set = station.areas.at(area::kSet);
  // Going to the top first makes eof mean that the set has no row to show; only then is a blank
  // row added.
  set.go_top();
  if (set.eof()) set.append_blank();
  set.set_order(kCodeOrder);
}

}  // namespace keld::records
