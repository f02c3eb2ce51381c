#include "core/tell_once.h"

#include <filesystem>

#include "core/day_log.h"
#include "core/error.h"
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
  if (recno == 0 && field.empty()) return where + QString::fromUtf8(" 을 읽을 수 없습니다");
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

xbase::Decimal counted_number(const xbase::Table& t, int index, Unreadables* out) {
  if (index < 0 || index >= t.field_count()) {
    throw Error("a number field the table lacks", t.path());
  }
  const xbase::Decimal d = t.num(index);
  if (!d.is_overflow()) return d;
  const xbase::FieldDef& f = t.fields()[std::size_t(index)];
  if (out) out->push_back({t.path(), t.recno(), f.name, {}});
  return xbase::Decimal::from_units(0, f.decimals);
}

void name_unreadables(Station& station, const Unreadables& values, const QString& consequence) {
  for (const Unreadable& u : values) {
    const bool whole_file = u.recno == 0 && u.field.empty();
    QString said = whole_file ? QString::fromUtf8("그 화일의 자료는 빼고 셉니다") : consequence;
    if (!u.reason.empty()) {
      said += QString::fromUtf8(" (%1)").arg(QString::fromStdString(u.reason));
    }
    name_unreadable(station, u.file, u.recno, u.field, said);
  }
}

}  // namespace keld
