#include "records/set_send.h"

#include <cctype>
#include <set>
#include <sstream>

#include "core/error.h"
#include "core/journal.h"
#include "core/paths.h"
#include "core/station.h"
#include "xbase/table.h"

namespace keld::records {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "KELDSET1";

std::string kind_of(int set) { return "MIXSEND" + std::to_string(set); }

// A row to write whole at `recno`; a place past the end of the file is an append.
struct Put {
  std::uint32_t recno = 0;
  std::string row;
};
struct Plan {
  std::uint32_t count = 0;  // the set's rows when the send began
  std::vector<Put> puts;
  std::vector<std::uint32_t> retire;  // live rows of the earlier send
};

std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

bool unhex(const std::string& s, std::string& out) {
  if (s.size() % 2 != 0) return false;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(char(a * 16 + b));
  }
  return true;
}

std::string text_of(const Plan& p) {
  std::ostringstream o;
  o << kMagic << ' ' << p.count << ' ' << p.puts.size() << ' ' << p.retire.size() << '\n';
  for (const Put& put : p.puts) o << "P " << put.recno << ' ' << hex(put.row) << '\n';
  for (std::uint32_t r : p.retire) o << "R " << r << '\n';
  o << "END\n";
  return o.str();
}

bool parse(const std::string& text, std::size_t record_length, Plan& out) {
  std::istringstream in(text);
  std::string magic;
  std::size_t puts = 0, retire = 0;
  Plan p;
  if (!(in >> magic >> p.count >> puts >> retire) || magic != kMagic) return false;
  for (std::size_t i = 0; i < puts; ++i) {
    std::string tag, bytes;
    Put put;
    if (!(in >> tag >> put.recno >> bytes) || tag != "P" || put.recno == 0) return false;
    if (!unhex(bytes, put.row) || put.row.size() != record_length) return false;
    p.puts.push_back(std::move(put));
  }
  for (std::size_t i = 0; i < retire; ++i) {
    std::string tag;
    std::uint32_t r = 0;
    if (!(in >> tag >> r) || tag != "R" || r == 0) return false;
    p.retire.push_back(r);
  }
  std::string end;
  if (!(in >> end) || end != "END") return false;
  out = std::move(p);
  return true;
}

Plan plan_send(xbase::Table& t, const std::vector<std::string>& rows) {
  std::vector<std::uint32_t> free;
  Plan p;
  xbase::DeletedGuard all(t.session(), true);
  const std::uint32_t count = t.reccount();
  p.count = count;
  t.scan([&](const xbase::Table& r) {
    if (r.recno() > count) return;
    (r.deleted() ? free : p.retire).push_back(r.recno());
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint32_t at = i < free.size() ? free[i] : count + 1 + std::uint32_t(i - free.size());
    p.puts.push_back({at, rows[i]});
  }
  return p;
}

// Applies the plan to the rows as they stand: a row goes to its place while that is still a
// deleted row (or already holds it); a place past the end, or taken since by a live row of
// someone else, makes the row an append, unless a live row with its bytes was appended since the
// send began (by this send, before it was cut short).
void apply(xbase::Table& t, const Plan& p, const std::function<void(int)>& after_write) {
  xbase::DeletedGuard all(t.session(), true);
  int writes = 0;
  const auto wrote = [&] {
    if (after_write) after_write(++writes);
  };
  std::vector<const std::string*> rest;
  for (const Put& put : p.puts) {
    const std::uint32_t count = t.reccount();
    if (put.recno <= count) {
      t.go(put.recno);
      if (t.raw_record() == put.row) continue;
      if (t.deleted()) {
        t.write_raw_record(put.row);
        wrote();
        continue;
      }
    }
    rest.push_back(&put.row);
  }
  if (!rest.empty()) {
    std::set<std::string> live;
    t.scan([&](const xbase::Table& r) {
      if (r.recno() > p.count && !r.deleted()) live.insert(r.raw_record());
    });
    std::string block;
    for (const std::string* row : rest) {
      if (live.insert(*row).second) block += *row;
    }
    if (!block.empty()) {
      t.append_rows(block);
      wrote();
    }
  }
  for (std::uint32_t r : p.retire) {
    if (r > t.reccount()) continue;
    t.go(r);
    if (t.deleted()) continue;
    t.delete_();
    wrote();
  }
}

bool has_journal(const fs::path& folder, const std::string& kind) {
  std::error_code ec;
  std::string head = kind + "-";
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind(head, 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".JNL") == 0)
      return true;
  }
  return false;
}

}  // namespace

int set_digit(const fs::path& file) {
  std::string stem = file.stem().string();
  for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (stem.size() != 8 || stem.rfind("mdesign", 0) != 0) return -1;
  const char d = stem[7];
  return d >= '0' && d <= '9' ? d - '0' : -1;
}

int complete_set_sends(xbase::Table& target, const fs::path& journals) {
  const int set = set_digit(target.path());
  if (set < 0) return 0;
  int done = 0;
  for (Journal& j : orphan_journals(journals, kind_of(set))) {
    Plan p;
    // A journal is only ever renamed into place whole: one that does not read is not a send's,
    // and applying nothing of it is all that can be done.
    if (parse(j.text(), std::size_t(target.record_length()), p)) apply(target, p, {});
    j.finish();
    ++done;
  }
  return done;
}

void send_set(xbase::Table& target, const std::vector<std::string>& rows, const fs::path& journals,
              const std::function<void(int)>& after_write) {
  const int set = set_digit(target.path());
  if (set < 0) throw Error("not a mix-design set", target.path());
  for (const std::string& r : rows) {
    if (r.size() != std::size_t(target.record_length()) || r[0] != ' ') {
      throw Error("a design row does not fit the set", target.path());
    }
  }
  complete_set_sends(target, journals);
  const Plan p = plan_send(target, rows);
  Journal j = Journal::begin(journals, kind_of(set), text_of(p));
  if (after_write) after_write(0);
  apply(target, p, after_write);
  j.finish();
  if (after_write) after_write(-1);
}

int complete_plant_set_sends(Station& station, const fs::path& plant) {
  const Paths paths(plant);
  const fs::path imsi = paths.resolve("imsi");
  int done = 0;
  for (int n = 0; n <= 9; ++n) {
    if (!has_journal(imsi, kind_of(n))) continue;
    xbase::Table set =
        xbase::Table::open(station.session, paths.resolve_table(Paths::mdesign_set(n)).string());
    xbase::Lock header = set.lock_header();
    done += complete_set_sends(set, imsi);
  }
  return done;
}

}  // namespace keld::records
