#include "office/mix_send.h"

#include <algorithm>
#include <filesystem>

#include "core/paths.h"
#include "core/station.h"
#include "core/temp_files.h"
#include "records/set_send.h"
#include "xbase/table.h"

namespace keld::office {

namespace fs = std::filesystem;

namespace {

constexpr int kTargetArea = 99;

// The station's live rows of a set, as raw rows of the target's structure.
std::vector<std::string> rows_for(xbase::Table& from, xbase::Table& to) {
  std::vector<std::string> out;
  // Only live designs are sent, whatever the deleted switch shows: a deleted design must not
  // reach the plant as a live one.
  xbase::DeletedGuard hidden(from.session(), false);
  const auto same_field = [](const xbase::FieldDef& a, const xbase::FieldDef& b) {
    return a.name == b.name && a.type == b.type && a.length == b.length && a.decimals == b.decimals;
  };
  const bool same = std::equal(from.fields().begin(), from.fields().end(), to.fields().begin(),
                               to.fields().end(), same_field);
  from.scan([&](const xbase::Table& r) {
    if (same) {
      std::string raw = r.raw_record();
      raw[0] = ' ';
      out.push_back(std::move(raw));
      return;
    }
    // Another structure at the plant: the fields the two have in common, by name.
    std::string row(std::size_t(to.record_length()), ' ');
    std::size_t at = 1;
    for (const xbase::FieldDef& f : to.fields()) {
      const int i = r.field_index(f.name);
      if (i >= 0 && r.fields()[std::size_t(i)].type == f.type &&
          r.fields()[std::size_t(i)].length == f.length &&
          r.fields()[std::size_t(i)].decimals == f.decimals) {
        row.replace(at, std::size_t(f.length), r.text(i));
      }
      at += std::size_t(f.length);
    }
    out.push_back(std::move(row));
  });
  return out;
}

// The plant's folder the sets go to: SHA_D, "\\", Def_dir and TARVO (TARVO1 while the switch file
// test1.txt is in the working folder).
fs::path plant_folder(Station& station) {
  const StationConfig& c = station.state.station_config;
  const bool test = fs::exists(station.working_folder() / "test1.txt");
  return station.paths().resolve(c.SHA_D + "\\" + c.Def_dir + (test ? "TARVO1" : "TARVO"));
}

}  // namespace

int 배합전송(Station& station, const std::function<void(int set, int write)>& after_write) {
  Dialogs& d = station.dialogs();
  if (!d.yes_no("배합이동",
                "배합이동( 시실험 --> 판넬출하 )을 정말로 실행합니까?\r출하시스템 종료하고 하세요.",
                Dialogs::Icon::Question)) {
    return -1;
  }
  const fs::path plant = plant_folder(station);
  const fs::path journals = Paths(plant).resolve("imsi");
  int sent = 0;
  for (int n = 1; n <= 9; ++n) {
    const bool ok = station.step("배합전송", [&] {
      xbase::Table own =
          xbase::Table::open(station.session, station.resolve_table(Paths::mdesign_set(n)));
      // The transfer copy, as the plant's set has always been fed from it: live rows only.
      write_whole(station.resolve_table("mdbf\\t_mdedbf"), [&](const fs::path& temp) {
        xbase::DeletedGuard hidden(station.session, false);
        own.copy_to(temp.string());
      });
      station.areas.close(kTargetArea);
      xbase::Table& target = station.areas.open(
          kTargetArea, Paths(plant).resolve_table("MDBF\\MDESIGN" + std::to_string(n) + ".dbf"),
          "");
      const std::vector<std::string> rows = rows_for(own, target);
      {
        xbase::Lock header = target.lock_header();
        records::send_set(target, rows, journals, [&](int write) {
          if (after_write) after_write(n, write);
        });
      }
      station.areas.close(kTargetArea);
    });
    if (!ok) continue;
    ++sent;
    d.ok(QString(), QString::number(n) + " 번 배합 전송 완료", Dialogs::Icon::None);
  }
  d.ok("배합전송", "배합전송(시실험 -->출하)완료", Dialogs::Icon::Question);
  return sent;
}

int complete_mix_sends(Station& station) {
  return records::complete_plant_set_sends(station, plant_folder(station));
}

}  // namespace keld::office
