/*
 * Splits settings text into lines that keep their raw bytes beside the group, key, value and the
 * byte range the value occupies. Lookups search these lines, and set() replaces just that range,
 * so comments, spacing and order survive an edit. A line that cannot be parsed is kept as it
 * stands, and the first one is recorded as the problem. Edits stay in memory until save() writes
 * the joined lines to a temporary file and renames it over the target.
 */
#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/temp_files.h"

namespace keld {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

int skip_blanks(const QByteArray& s, int i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// True when only blanks, or blanks and a comment, follow position i.
bool only_comment_after(const QByteArray& s, int i) {
  i = skip_blanks(s, i);
  return i >= s.size() || s[i] == ';';
}

// What a person can read of a line in a message: at most 60 characters, control bytes as "?".
QString shown(const QByteArray& raw) {
  QString s = QString::fromUtf8(raw.trimmed().left(60));
  for (QChar& c : s) {
    if (!c.isPrint()) c = '?';
  }
  return s;
}

}  // namespace

// On success value_begin and value_end are byte offsets into raw, which set() relies on. On
// failure `why` holds the reason and `line` may be half filled, so parse() resets it.
bool IniFile::parse_line(const QByteArray& raw, Line& line, QString& why) {
  line.raw = raw;
  for (char c : raw) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) {
      why = QString::fromUtf8("글자가 아닌 바이트가 있습니다");
      return false;
    }
  }
  // Decoding replaces invalid bytes, so text that does not encode back to the same bytes was not
  // UTF-8.
  if (QString::fromUtf8(raw).toUtf8() != raw) {
    why = QString::fromUtf8("UTF-8 글자가 아닙니다");
    return false;
  }
  const int begin = skip_blanks(raw, 0);
  // A "#" opens a comment only at the start of a line; k=a#b has the value a#b. Further along,
  // only ";" does.
  if (begin >= raw.size() || raw[begin] == ';' || raw[begin] == '#') {
    line.kind = Kind::Other;
    return true;
  }
  const QByteArray neither = "[그룹] 도 키=값 도 아닙니다";
  if (raw[begin] == '[') {
    const int close = raw.indexOf(']', begin);
    const QString name = close < 0 ? QString()
                                   : QString::fromUtf8(raw.mid(begin + 1, close - begin - 1)).trimmed();
    if (close < 0 || name.isEmpty() || !only_comment_after(raw, close + 1)) {
      why = QString::fromUtf8(neither);
      return false;
    }
    line.kind = Kind::Group;
    line.group = name;
    return true;
  }
  const int eq = raw.indexOf('=', begin);
  const int semi = raw.indexOf(';', begin);
  // A ";" ahead of the "=" makes the "=" part of a comment, so "abc ; x=1" is no entry.
  if (eq < 0 || (semi >= 0 && semi < eq)) {
    why = QString::fromUtf8(neither);
    return false;
  }
  const QString key = QString::fromUtf8(raw.mid(begin, eq - begin)).trimmed();
  if (key.isEmpty()) {
    why = QString::fromUtf8(neither);
    return false;
  }
  const int v = skip_blanks(raw, eq + 1);
  line.kind = Kind::Entry;
  line.key = key;
  line.value_begin = v;
  if (v < raw.size() && raw[v] == '"') {
    // The closing quote is the first one after which only blanks or a comment follow, so a
    // value may hold quotes of its own.
    int close = -1;
    for (int i = v + 1; i < raw.size(); ++i) {
      if (raw[i] == '"' && only_comment_after(raw, i + 1)) {
        close = i;
        break;
      }
    }
    if (close < 0) {
      why = QString::fromUtf8("따옴표가 닫히지 않았습니다");
      return false;
    }
    line.value = QString::fromUtf8(raw.mid(v + 1, close - v - 1));
    // The range takes in both quotes, so a new value replaces them too. For k="a"b" ; c the value
    // is a"b and the range is 2 to 7.
    line.value_end = close + 1;
    return true;
  }
  // An unquoted value ends at the first ";" and loses its trailing blanks, which stay outside the
  // range: in "k= ab  ; c" it is ab, from 3 to 5.
  int end = raw.indexOf(';', v);
  if (end < 0) end = int(raw.size());
  int last = end;
  while (last > v && blank(raw[last - 1])) --last;
  line.value = QString::fromUtf8(raw.mid(v, last - v));
  line.value_end = last;
  // An empty value is set right after the "=", so the blanks before a comment stay before it.
  if (last == v) line.value_begin = line.value_end = eq + 1;
  return true;
}

IniFile IniFile::parse(const QByteArray& input, const QString& file_name) {
  IniFile ini;
  ini.file_name_ = file_name;
  QByteArray text = input;
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  ini.crlf_ = text.contains("\r\n");
  QList<QByteArray> raws = text.split('\n');
  // Text that ends in a newline splits into one empty piece too many. Kept, it would come back
  // from text() as an extra blank line.
  if (!raws.isEmpty() && raws.back().isEmpty()) raws.pop_back();
  QString group;
  int number = 0;
  for (QByteArray raw : raws) {
    ++number;
    // The CR has to go first, because parse_line refuses control bytes.
    if (raw.endsWith('\r')) raw.chop(1);
    Line line;
    QString why;
    if (!parse_line(raw, line, why)) {
      line = Line{};
      line.raw = raw;
      if (ini.problem_.isEmpty()) {
        ini.problem_line_ = number;
        ini.problem_ = QString::fromUtf8("설정 파일 %1 의 %2번째 줄 \"%3\": %4")
                           .arg(file_name)
                           .arg(number)
                           .arg(shown(raw), why);
      }
    }
    if (line.kind == Kind::Group) {
      group = line.group;
    } else {
      // Blank, comment and refused lines carry the current group as well; before the first header
      // it is empty.
      line.group = group;
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

IniFile IniFile::read(const std::filesystem::path& path) {
  const QString name = QString::fromStdString(path.string());
  QFile f(name);
  if (!f.exists()) {
    IniFile ini;
    ini.file_name_ = name;
    return ini;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    IniFile ini;
    ini.file_name_ = name;
    // Unlike a missing file, one that cannot be opened counts as existing and has a problem set.
    ini.exists_ = true;
    ini.problem_ = QString::fromUtf8("설정 파일 %1 을 읽을 수 없습니다: %2").arg(name, f.errorString());
    return ini;
  }
  IniFile ini = parse(f.readAll(), name);
  ini.exists_ = true;
  return ini;
}

bool IniFile::has(const QString& group, const QString& key) const {
  for (const Line& l : lines_) {
    if (l.kind == Kind::Entry && l.group == group && l.key == key) return true;
  }
  return false;
}

QString IniFile::value(const QString& group, const QString& key, const QString& fallback) const {
  // Searched from the end, so the last of several equal keys counts. set() searches the same way
  // and thus changes the entry that is read here.
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->kind == Kind::Entry && it->group == group && it->key == key) return it->value;
  }
  return fallback;
}

bool IniFile::flag(const QString& group, const QString& key, bool fallback) const {
  // A missing key gives the fallback, while a key with an empty value means false. An unknown word
  // also gives the fallback.
  if (!has(group, key)) return fallback;
  const QString v = value(group, key).toLower();
  if (v == "true" || v == "1" || v == "yes" || v == "on") return true;
  if (v.isEmpty() || v == "false" || v == "0" || v == "no" || v == "off") return false;
  return fallback;
}

// Keys keep the order of their first appearance but take their last value: a=1, b=2, a=3 gives
// a=3, b=2.
std::vector<std::pair<QString, QString>> IniFile::entries(const QString& group) const {
  std::vector<std::pair<QString, QString>> out;
  for (const Line& l : lines_) {
    if (l.kind != Kind::Entry || l.group != group) continue;
    bool seen = false;
    for (auto& [k, v] : out) {
      if (k == l.key) {
        v = l.value;
        seen = true;
      }
    }
    if (!seen) out.emplace_back(l.key, l.value);
  }
  return out;
}

// Tries the value bare, then quoted, and accepts the first form that parse_line reads back
// unchanged. "a;b" would read back as "a" when bare, so it gets quotes; a value with a line break
// fails both ways and gives nullopt.
std::optional<QByteArray> IniFile::value_text(const QString& value) {
  const QByteArray bytes = value.toUtf8();
  for (const QByteArray& candidate : {bytes, QByteArray("\"" + bytes + "\"")}) {
    Line line;
    QString why;
    if (parse_line("k=" + candidate, line, why) && line.kind == Kind::Entry &&
        line.value == value) {
      return candidate;
    }
  }
  return std::nullopt;
}

void IniFile::set(const QString& group, const QString& key, const QString& value) {
  const std::optional<QByteArray> text = value_text(value);
  // Thrown before any line is touched, so a refused value leaves the settings as they were.
  if (!text) {
    throw Error("the value of " + group.toStdString() + "/" + key.toStdString() +
                " cannot be written to " + file_name_.toStdString());
  }
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->kind == Kind::Entry && it->group == group && it->key == key) {
      it->raw = it->raw.left(it->value_begin) + *text + it->raw.mid(it->value_end);
      it->value = value;
      // The range must follow the new length, or the next set() would cut in the wrong place.
      // Setting x;y in "k=ab ; c" gives k="x;y" ; c and moves the end from 4 to 7.
      it->value_end = it->value_begin + int(text->size());
      return;
    }
  }
  Line line;
  line.kind = Kind::Entry;
  line.group = group;
  line.key = key;
  line.value = value;
  line.raw = key.toUtf8() + "=";
  line.value_begin = int(line.raw.size());
  line.raw += *text;
  line.value_end = int(line.raw.size());
  // After the group's last entry, else right after its header, else in a new group at the end.
  std::optional<std::size_t> last_entry;
  std::optional<std::size_t> last_header;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].group != group) continue;
    // Only entries and headers count as places to insert, so a new entry lands before the blank
    // lines or comments that close the group.
    if (lines_[i].kind == Kind::Entry) last_entry = i;
    if (lines_[i].kind == Kind::Group) last_header = i;
  }
  const std::optional<std::size_t> after = last_entry ? last_entry : last_header;
  // An entry without a group must stand before the first header, or it would be read as part of a
  // group.
  if (!after && group.isEmpty()) {
    lines_.insert(lines_.begin(), std::move(line));
    return;
  }
  if (!after) {
    if (!lines_.empty() && !lines_.back().raw.trimmed().isEmpty()) lines_.push_back(Line{});
    Line header;
    header.kind = Kind::Group;
    header.group = group;
    header.raw = "[" + group.toUtf8() + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
    return;
  }
  lines_.insert(lines_.begin() + std::ptrdiff_t(*after + 1), std::move(line));
}

QByteArray IniFile::text() const {
  QByteArray out;
  const char* end = crlf_ ? "\r\n" : "\n";
  for (const Line& l : lines_) out += l.raw + end;
  return out;
}

void IniFile::save(const std::filesystem::path& path) const {
  const QByteArray bytes = text();
  const std::filesystem::path temp = temp_beside(path);
  const auto fail = [&](const char* what) {
    // The reason is copied first because unlink may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw Error(std::string("cannot ") + what + " the settings file " + path.string() + ": " +
                reason);
  };
  // Readable by its owner from the first byte on: the file holds the server's passwords.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw Error("cannot write the settings file " + path.string() + ": " + std::strerror(errno));
  }
  ::fchmod(fd, 0600);
  qsizetype done = 0;
  // write may take only part of the bytes, so the loop continues from `done`; a call interrupted
  // by a signal is repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail("write");
    }
    done += n;
  }
  // The data is forced to disk before the rename, so that the target's name does not pass to a
  // file whose content is still unwritten. Until then the old file stays in place.
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("write");
  }
  if (::close(fd) != 0) fail("write");
  if (::rename(temp.c_str(), path.c_str()) != 0) fail("replace");
}

}  // namespace keld
