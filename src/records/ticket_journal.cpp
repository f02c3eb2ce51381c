/*
 * Turns a set of row writes into a text journal, applies them, and can apply them again after a
 * crash. commit() puts the journal in place by rename before the first apply();
 * recover_row_writes() reads it back through parse() and runs the same apply(). Both routes share
 * that method, so each kind of write has to give the same result when repeated. Tables are reached
 * through TableFor, which borrows the station's open area when there is one.
 */
#include "records/ticket_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/day_log.h"
#include "core/error.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "KELDROWS1";

// Names and values may hold blanks, line ends or CP949 bytes, which would break a file read word
// by word; "AB" becomes x4142 and an empty text just x.
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2 + 1);
  out.push_back('x');  // never an empty word
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(const std::string& s) {
  // A valid word is the x and whole pairs, so its length is odd: "x41" gives "A", "x4" is refused.
  if (s.empty() || s[0] != 'x' || s.size() % 2 == 0) return std::nullopt;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 1; i < s.size(); i += 2) {
    const int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(char(a * 16 + b));
  }
  return out;
}

fs::path journal_path(Station& station, const std::string& name) {
  return station.paths().resolve("imsi\\" + name + ".JNL");
}

// The station's own work area over the file, so its in-memory orders follow the write; a table of
// our own when no area has it open.
struct TableFor {
  // May point at the member `own`, so an object of this type must not be copied or moved.
  xbase::Table* t = nullptr;
  xbase::Table own;
  std::uint32_t saved = 0;
  TableFor(Station& station, const std::string& path) {
    for (int a = 1; a < 100; ++a) {
      xbase::Table* at = station.areas.find(a);
      // The paths are compared as written, without asking the file system, so a table must be
      // named as the station opened it to be recognised.
      if (at && at->is_open() && fs::path(at->path()) == fs::path(path)) {
        t = at;
        saved = at->recno();
        return;
      }
    }
    own = xbase::Table::open(station.session, path);
    t = &own;
  }
  ~TableFor() {
    // A borrowed area gets its cursor back, because forms may be standing on that row.
    if (t != &own && t->is_open()) t->go(saved);
  }
};

xbase::Assignments assignments(const FieldTexts& f) {
  xbase::Assignments a;
  for (const auto& [name, value] : f) a.emplace_back(name, value);
  return a;
}

}  // namespace

std::string field_text(const xbase::Table& t, const xbase::FieldDef& f) {
  switch (f.type) {
    case xbase::FieldType::Numeric: {
      const xbase::Decimal d = t.num(f.name);
      // Tested before the blank check and the conversion, as an overflowing field holds no number
      // to format.
      if (d.is_overflow()) return std::string(std::size_t(f.length), '*');
      // Without this a blank number would be written back as a zero.
      if (xbase::trim(t.text(f.name)).empty()) return "";
      return d.to_string(f.decimals);
    }
    case xbase::FieldType::Date: {
      const xbase::Date d = t.date(f.name);
      return d.empty() ? "" : d.dbf();
    }
    default:
      return t.text(f.name);
  }
}

void RowWrites::update(std::string table, std::uint32_t recno, std::string key_field, long long key,
                       FieldTexts fields) {
  entries_.push_back(
      {false, std::move(table), recno, std::move(key_field), key, std::move(fields)});
}

void RowWrites::append_unique(std::string table, long long code, FieldTexts fields) {
  entries_.push_back({true, std::move(table), 0, "CODE", code, std::move(fields)});
}

// One line per write. Setting CHEK to 1 in record 12 of a table "T" while CONO is 345 reads: W x54
// 12 x434F4E4F 345 1 x4348454B x31. The count before the fields tells parse() how many pairs to
// read.
std::string RowWrites::serialize() const {
  std::ostringstream o;
  o << kMagic << ' ' << entries_.size() << '\n';
  for (const Entry& e : entries_) {
    o << (e.append ? 'A' : 'W') << ' ' << hex(e.table) << ' ' << e.recno << ' ' << hex(e.key_field)
      << ' ' << e.key << ' ' << e.fields.size();
    for (const auto& [n, v] : e.fields) o << ' ' << hex(n) << ' ' << hex(v);
    o << '\n';
  }
  o << "END\n";
  return o.str();
}

// Builds the result in a local object and hands it over at the end, so `out` is unchanged when
// false is returned. The limits of 10000 writes and 1000 fields stop a damaged count from driving
// the loops.
bool RowWrites::parse(const std::string& text, RowWrites& out) {
  std::istringstream in(text);
  std::string magic;
  std::size_t n = 0;
  if (!(in >> magic >> n) || magic != kMagic || n > 10000) return false;
  RowWrites r;
  for (std::size_t i = 0; i < n; ++i) {
    std::string kind, table, key_field;
    Entry e;
    std::size_t count = 0;
    if (!(in >> kind >> table >> e.recno >> key_field >> e.key >> count) || count > 1000)
      return false;
    if (kind != "A" && kind != "W") return false;
    e.append = kind == "A";
    auto t = unhex(table), k = unhex(key_field);
    if (!t || !k) return false;
    e.table = *t;
    e.key_field = *k;
    for (std::size_t j = 0; j < count; ++j) {
      std::string fn, fv;
      if (!(in >> fn >> fv)) return false;
      auto a = unhex(fn), b = unhex(fv);
      if (!a || !b) return false;
      e.fields.emplace_back(*a, *b);
    }
    r.entries_.push_back(std::move(e));
  }
  std::string end;
  // The closing word shows that the text is whole; a file cut inside its last value could
  // otherwise still read as a valid, shorter one.
  if (!(in >> end) || end != "END") return false;
  out = std::move(r);
  return true;
}

void RowWrites::apply(Station& station, const Entry& e) const {
  TableFor tf(station, e.table);
  xbase::Table& t = *tf.t;
  // Deleted rows must be visible: a deleted row with the same CODE also blocks the append, and an
  // update may aim at a deleted row.
  xbase::DeletedGuard all(station.session, true);
  if (e.append) {
    // Held from the scan to the append, so that a station taking the same lock cannot add this
    // CODE in between.
    xbase::Lock header = t.lock_header();
    bool there = false;
    t.scan([&](const xbase::Table& r) {
      if (!there && r.num("CODE") == xbase::Decimal::from_int(e.key)) there = true;
    });
    if (!there) t.append(assignments(e.fields));
    return;
  }
  xbase::Lock row = t.lock_record(e.recno);
  t.go(e.recno);
  if (t.eof()) return;
  const xbase::Decimal k = t.num(e.key_field);
  // The record now belongs to another key, or its key is unreadable: the write is skipped without
  // an error.
  if (k.is_overflow() || k.to_int() != e.key) return;
  t.replace(assignments(e.fields));
}

// An exception from a write leaves the journal in place, since the removal comes last; the next
// recovery then completes the set.
void RowWrites::commit(Station& station, const std::string& name,
                       const std::function<void(int)>& after_write) const {
  if (entries_.empty()) return;
  const fs::path p = journal_path(station, name);
  const fs::path temp = p.string() + ".new";
  const std::string text = serialize();
  {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("cannot write the journal", temp.string());
    // A partial write counts as a failure, for instance on a full disk.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // Must come before the rename, or the final name could stand for contents that never reached
    // the disk.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) throw Error("cannot write the journal", temp.string());
  }
  // From here on the set counts as decided: a crash before this line drops it, a crash after it
  // has the set completed at the start.
  fs::rename(temp, p);
  if (after_write) after_write(0);
  int i = 0;
  for (const Entry& e : entries_) {
    apply(station, e);
    if (after_write) after_write(++i);
  }
  std::error_code ec;
  fs::remove(p, ec);
  if (after_write) after_write(-1);
}

bool recover_row_writes(Station& station, const std::string& name) {
  const fs::path p = journal_path(station, name);
  std::error_code ec;
  // A leftover temporary file was never renamed, so none of its writes began.
  fs::remove(p.string() + ".new", ec);
  if (!fs::exists(p)) return false;
  std::ifstream in(p, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  RowWrites w;
  if (RowWrites::parse(text, w)) {
    // Starts from the first write again, whichever had landed before the crash.
    for (const auto& e : w.entries_) w.apply(station, e);
    editlog(station, xbase::cp949("송장 처리 복구 (" + name + ")"));
  }
  // An unreadable journal is removed as well, and the return value is still true because one was
  // found.
  fs::remove(p, ec);
  return true;
}

}  // namespace keld::records
