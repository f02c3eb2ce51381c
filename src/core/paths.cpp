/*
 * Turns a stored name into a path in two stages: the string is checked and its drive prefix
 * swapped for a base folder, then the components are appended one at a time, each looked up on
 * disk while its parents exist. A refusal throws, so no partly checked path is returned. The
 * day-file and mix-design functions only build stored names and touch no disk.
 */
#include "core/paths.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace keld {

namespace fs = std::filesystem;

namespace {

// Written out rather than using toupper so that the C locale has no say; bytes outside a to z come
// back unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// A printable form of a refused name for the error message (control bytes shown as \xNN).
std::string shown(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

[[noreturn]] void refuse(std::string_view stored, const std::string& why) {
  throw keld::Error("refused file name \"" + shown(stored) + "\": " + why, "Paths");
}

// Empty parts are dropped, so doubled, leading and trailing separators vanish: "a\\b/" gives "a"
// and "b".
std::vector<std::string> split(std::string_view rest) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case: the exact spelling when it
// exists, else the first match in name order (so the choice does not depend on directory order).
std::optional<std::string> find_entry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // entry.
  if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec);
  // A folder that can't be opened counts as having no match, and resolve() then keeps the given
  // spelling.
  if (ec) return std::nullopt;
  for (const fs::directory_entry& e : it) {
    std::string entry = e.path().filename().string();
    // The smallest name by byte value wins: for "carno", "CARNO" is chosen over "Carno" because
    // 'A' sorts before 'a'.
    if (iequals(entry, name) && (!best || entry < *best)) best = std::move(entry);
  }
  return best;
}

}  // namespace

Paths::Paths(fs::path working_folder, DriveMap drives) : working_(std::move(working_folder)) {
  for (auto& [letter, folder] : drives) {
    if (!is_letter(letter)) {
      throw keld::Error(std::string("drive map: not a drive letter: '") + shown({&letter, 1}) + "'",
                        "Paths");
    }
    // Keys are stored in upper case, which resolve() relies on for its lookup. If the map holds
    // both 'G' and 'g', the folder of 'g' stays, since it is visited later.
    drives_[ascii_upper(letter)] = std::move(folder);
  }
}

fs::path Paths::resolve(std::string_view stored) const {
  if (stored.empty()) refuse(stored, "empty");
  for (char ch : stored) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) refuse(stored, "control byte in the name");
  }

  fs::path base = working_;
  std::string_view rest = stored;
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
    auto it = drives_.find(ascii_upper(rest[0]));
    if (it == drives_.end()) {
      refuse(stored, std::string("drive ") + ascii_upper(rest[0]) + ": is not mapped");
    }
    base = it->second;
    // After "G:" is cut from "G:\TARVO\X", the leading backslash is dropped by split(), so the
    // rest is taken below the mapped folder. "G:X" works the same way, and "G:" alone gives the
    // folder itself.
    rest.remove_prefix(2);
  } else if (rest.front() == '\\' || rest.front() == '/') {
    refuse(stored, "rooted name");
  }

  fs::path out = base;
  bool on_disk = true;  // every component so far was found
  for (const std::string& part : split(rest)) {
    if (part == ".") continue;
    // Checked for each component before it is looked up or appended, so the path can't climb above
    // base by name, whichever separator was used.
    if (part == "..") refuse(stored, "\"..\" component");
    if (part.find(':') != std::string::npos) refuse(stored, "colon inside the name");
    if (on_disk) {
      if (auto found = find_entry(out, part)) {
        out /= *found;
        continue;
      }
      // Nothing can exist below a missing component, so the remaining parts skip the disk lookup.
      on_disk = false;
    }
    out /= part;
  }
  return out;
}

fs::path Paths::resolve_table(std::string_view stored) const {
  std::string name(stored);
  size_t last = name.find_last_of("\\/");
  std::string_view leaf = std::string_view(name).substr(last == std::string::npos ? 0 : last + 1);
  // Only the last component decides: "MADBF\CARNO" gets ".DBF", "mdbf\mdesign3" gets ".dbf", and
  // mixed case gets ".DBF". An empty leaf gets no extension. leaf points into name, so both scans
  // must finish before the append, which may move the buffer.
  if (!leaf.empty() && leaf.find('.') == std::string_view::npos) {
    bool lower = std::any_of(leaf.begin(), leaf.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    bool upper = std::any_of(leaf.begin(), leaf.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    name += (lower && !upper) ? ".dbf" : ".DBF";
  }
  return resolve(name);
}

std::string Paths::day_file(DayFile kind, const xbase::Date& date) {
  if (!date.valid()) {
    throw keld::Error("no day file for an invalid date", "Paths");
  }
  // Without this check 2126 and 2026 would share the digits "26" and so the same file.
  if (!year_in_names(date)) {
    throw keld::Error("no day file for " + date.text() + ": the names hold two year digits (" +
                          std::to_string(kFirstNamedYear) + " to " +
                          std::to_string(kLastNamedYear) + ")",
                      "Paths");
  }
  const std::string d = date.yymmdd();
  switch (kind) {
    case DayFile::Schedule:
      return "yedbf\\YE" + d + ".DBF";
    case DayFile::Tickets:
      return "sodbf\\SO" + d + ".DBF";
    case DayFile::Water:
      return "wadbf\\WA" + d + ".DBF";
    case DayFile::MixLog:
      return "MDBF\\MD" + d + ".DBF";
    case DayFile::DayLog:
      return "sedbf\\SE" + d + ".TXT";
  }
  // Reached only when kind holds a value outside the enumerators.
  throw keld::Error("unknown kind of day file", "Paths");
}

std::string Paths::mdesign_set(int n) {
  if (n < 0 || n > 9) {
    throw keld::Error("no mix-design set " + std::to_string(n) + " (sets are 0 to 9)", "Paths");
  }
  return "mdbf\\mdesign" + std::to_string(n);
}

}  // namespace keld
