#include "core/tell_once.h"

#include <filesystem>

#include "core/day_log.h"
#include "core/station.h"
#include "xbase/codepage.h"

namespace keld {

bool tell_once(Station& station, const std::string& subject, const QString& text) {
  ToldOnce& told = station.told_once();
  const std::string& day = station.state.day_files.yydate;
  if (told.day != day) {
    told.day = day;
    told.subjects.clear();
  }
  if (!told.subjects.insert(subject).second) return false;
  station.status().set_text8(text);
  editlog(station, xbase::cp949(text.toStdString()));
  return true;
}

QString shown_file(const Station& station, const std::string& path) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::relative(path, station.working_folder(), ec);
  if (ec || file.empty() || file.string().starts_with("..")) file = path;
  return QString::fromStdString(file.string());
}

QString unreadable_text(const Station& station, const std::string& file, std::uint32_t recno,
                        const std::string& field) {
  QString where = shown_file(station, file);
  if (recno > 0) where += QString::fromUtf8(" 레코드 %1").arg(recno);
  if (!field.empty()) where += QString::fromUtf8(" 필드 %1").arg(QString::fromStdString(field));
  return where + QString::fromUtf8(" 의 값을 읽을 수 없습니다");
}

bool name_unreadable(Station& station, const std::string& file, std::uint32_t recno,
                     const std::string& field, const QString& consequence) {
  const std::string subject = "unreadable\n" + file + "\n" + std::to_string(recno) + "\n" + field;
  QString text = unreadable_text(station, file, recno, field);
  if (!consequence.isEmpty()) text += ": " + consequence;
  return tell_once(station, subject, text);
}

}  // namespace keld
