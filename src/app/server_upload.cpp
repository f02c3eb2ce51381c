#include "app/server_upload.h"

#include "core/day_log.h"
#include "core/station.h"
#include "core/tell_once.h"
#include "exchange/day_upload.h"
#include "xbase/codepage.h"

namespace keld {

QString upload_failure_text(bool tickets) {
  return QString::fromUtf8(tickets ? "출하 서버에 오늘 송장을 보내지 못했습니다."
                                   : "출하 서버에 오늘 예정을 보내지 못했습니다.") +
         QString::fromUtf8("\r서버와의 연결을 확인하십시오. 다음 재계산 때 다시 보냅니다.");
}

void ServerUpload::upload_day() {
  AppState& s = station_.state;
  auto date = xbase::Date::from_text(s.day_files.yydate);
  if (!date || date->empty()) return;
  s.uploading = true;
  auto run = [&](bool tickets) {
    const int area = tickets ? 4 : 10;
    xbase::Table* t = station_.areas.find(area);
    if (!t) return;
    exchange::DayUploadInput in{
        *t,
        station_.resolve_table(tickets ? "sodbf\\wap_song" : "yedbf\\wap_keld"),
        *date,
        QString::fromStdString(s.server_links.v_법인코드),
        QString::fromStdString(s.server_links.v_공장코드),
        s.day_files.working_day_fresh,
        [&](const QString& text) { station_.status().set_label27(text); },
        [&](const QString& title, const QStringList& items) {
          // The driver's report is for the person who mends the line; the clerk reads what
          // happened and that the next recount sends the day again.
          station_.dialogs().ok_details(title, upload_failure_text(tickets), items.join("\r"),
                                        Dialogs::Icon::Exclamation);
        }};
    const exchange::UploadResult r =
        tickets ? exchange::송장읽기(links_, in) : exchange::예정읽기(links_, in);
    tell_left_out(r.left_out);
    if (!r.ok && !r.error.isEmpty()) editlog(station_, xbase::cp949(r.error.toStdString()));
    if (r.ok && r.sent > 0 && tickets) s.day_files.working_day_fresh = false;
    // A day without tickets moves no progress: the label must not keep another day's count.
    if (r.ok && r.sent == 0 && tickets) {
      station_.status().set_label27(exchange::progress_text(0, 0, xbase::Decimal()));
    }
  };
  // The ticket upload runs even when the schedule's stopped on an error.
  station_.step("예정읽기", [&] { run(false); });
  station_.step("송장읽기", [&] { run(true); });
  s.uploading = false;
}

void ServerUpload::tell_left_out(const std::vector<exchange::LeftOutRow>& rows) {
  for (const exchange::LeftOutRow& row : rows) {
    tell_once(station_,
              "left out\n" + row.file + "\n" + std::to_string(row.recno) + "\n" + row.field,
              QString::fromUtf8("전송 제외: ") +
                  unreadable_text(station_, row.file, row.recno, row.field));
  }
}

}  // namespace keld
