#pragma once
// keld.ini, the settings of the installation, in the format the README gives it: "[group]" lines
// and "key=value" lines; a ";" starts a comment, so a value that holds one is written in double
// quotes, and the quotes keep it whole. Every value is kept byte for byte (a backslash, a comma
// or an "=" are nothing special); only the blanks around an unquoted value go. Group and key
// names are taken as they stand. The file is UTF-8.
//
// One reader serves every place that reads the file, so a value means the same to each of them.
#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace keld {

class IniFile {
 public:
  // A missing file reads as an empty one (exists() false). A line that is neither blank, a
  // comment, "[group]" nor "key=value" (an unclosed quote, bytes that are not UTF-8) is named in
  // problem(); the lines around it are still read.
  static IniFile read(const std::filesystem::path& path);
  static IniFile parse(const QByteArray& text, const QString& file_name);

  bool exists() const { return exists_; }
  const QString& file_name() const { return file_name_; }
  // The first malformed line, with the file and the line named ("설정 파일 ... N번째 줄 ...");
  // empty when the file reads cleanly.
  const QString& problem() const { return problem_; }
  int problem_line() const { return problem_line_; }

  bool has(const QString& group, const QString& key) const;
  // The value of the key's last line in the group.
  QString value(const QString& group, const QString& key, const QString& fallback = {}) const;
  // "true", "1", "yes", "on" (any case) are true; "false", "0", "no", "off" and an empty value
  // are false; anything else, or no such key, gives the fallback.
  bool flag(const QString& group, const QString& key, bool fallback) const;
  // The keys of a group in the order of the file, each once with its last value.
  std::vector<std::pair<QString, QString>> entries(const QString& group) const;

  // Sets a value: on the key's line when it has one (the line's comment stays), else after the
  // group's last entry (a new group goes at the end of the file). Throws keld::Error when the
  // value cannot be written so that it reads back whole (a line break in it).
  void set(const QString& group, const QString& key, const QString& value);
  // Writes the whole file under a temporary name, readable by its owner only, and renames it over
  // `path`. Throws keld::Error.
  void save(const std::filesystem::path& path) const;
  QByteArray text() const;

  // A value as it is written so that this reader reads it back whole: bare when it can be, else
  // in double quotes; nullopt when no form reads back.
  static std::optional<QByteArray> value_text(const QString& value);

 private:
  enum class Kind { Other, Group, Entry };
  struct Line {
    Kind kind = Kind::Other;
    QByteArray raw;  // as in the file, without the line end
    QString group;   // the group the line stands in (for a [group] line, its own name)
    QString key;
    QString value;
    int value_begin = 0;  // the value's bytes in raw, so set() keeps the comment after them
    int value_end = 0;
  };
  static bool parse_line(const QByteArray& raw, Line& line, QString& why);

  std::vector<Line> lines_;
  bool exists_ = false;
  bool crlf_ = false;
  QString file_name_;
  QString problem_;
  int problem_line_ = 0;
};

}  // namespace keld
