/*
 * Finds, opens and stores the digit of the active set. The digit lives in PRT_INI of the first row
 * of etc.dbf and is mirrored in the station's settings. Opening the set resolves the digit first
 * and then opens that set's table; storing a choice writes both places and leaves the open area as
 * it is.
 */
#include "records/station_set.h"

#include <QString>

#include "core/areas.h"
#include "core/config.h"
#include "core/paths.h"
#include "core/station.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::records {

namespace {
constexpr const char* kEtc = "madbf\\etc.dbf";
}  // namespace

std::string set_box_item(int n) { return std::to_string(n) + " 번배합"; }

std::optional<int> station_set(Station& station) {
  std::string raw;
  {
    // The block ends this exclusive hold before the message below can wait for the clerk.
    xbase::Table etc =
        xbase::Table::open(station.session, station.resolve_table(kEtc), xbase::Mode::Exclusive);
    etc.go_top();
    if (etc.eof()) etc.append_blank();
    if (xbase::trim(etc.text("PRT_INI")).empty()) etc.replace("PRT_INI", "1");
    raw = xbase::trim(etc.text("PRT_INI"));
  }
  // The settings get "1" for "DOS", but the row in etc.dbf keeps "DOS".
  station.state.station_config.prt_ini = raw == "DOS" ? "1" : raw;
  if (raw == "DOS") return 1;
  const std::string digit = keld::set_digit(raw);
  if (digit.empty()) {
    station.dialogs().ok("배합설정",
                         "madbf\\etc.dbf 의 배합 번호 (" +
                             QString::fromStdString(xbase::utf8(raw)) +
                             ") 가 0 ~ 9 가 아니어서 배합을 열지 않았습니다.",
                         Dialogs::Icon::Exclamation);
    return std::nullopt;
  }
  return digit[0] - '0';
}

std::optional<int> open_station_set(Station& station) {
  std::optional<int> digit;
  station.step("Combo3 init", [&] { digit = station_set(station); });
  if (!digit) return std::nullopt;
  bool opened = station.step("Combo3 mdesign", [&] {
    // The old set is closed first, so when the new one does not open the area shows no stale set.
    station.areas.close(area::kSet);
    station.areas.open(area::kSet, station.resolve_table(Paths::mdesign_set(*digit)), "mdesign");
  });
  return opened ? digit : std::nullopt;
}

bool store_set_choice(Station& station, int digit) {
  if (digit < 0 || digit > 9) {
    station.dialogs().ok("배합설정", "배합 번호는 0 ~ 9 입니다.", Dialogs::Icon::Exclamation);
    return false;
  }
  const std::string d = std::to_string(digit);
  xbase::Table etc =
      xbase::Table::open(station.session, station.resolve_table(kEtc), xbase::Mode::Exclusive);
  etc.go_top();
  if (etc.eof()) etc.append_blank();
  etc.replace("PRT_INI", d);
  station.state.station_config.prt_ini = d;
  return true;
}

}  // namespace keld::records
