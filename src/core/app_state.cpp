/*
 * Puts chosen fields of the shared state back to start values and leaves the rest, so the truck in
 * ccno and the row number NO_RECNO outlive both resets and TripGrid::requery() can still use them.
 */
#include "core/app_state.h"

namespace keld {

void AppState::reset_pass(const xbase::Date& today, const std::string& corp_code,
                          const std::string& plant_code) {
  server_links.v_법인코드 = corp_code;
  server_links.v_공장코드 = plant_code;
  server_links.panck = 1;
  // ddate and yydate hold the same day in two forms, so they have to be set together.
  day_files.ddate = today;
  day_files.yydate = today.text();
  unit_state.in_data2 = " ";
  unit_state.com_data.clear();
  picker_protocol.isEditing = false;
  picker_protocol.LOOK_CODE.clear();
  unit_state.sj1_prt.fill(false);
  unit_state.sj2_prt.fill(false);
  unit_state.pbSangSan = false;
  unit_state.pbSangSan2 = false;
  work = 1;
  uploading = false;
}

void AppState::reset_load(const xbase::Date& today) {
  day_files.lcymd = today.yymmdd();
  day_files.working_day_fresh = false;
  unit_state.BP1_SELE = 1;
  unit_state.BP2_SELE = 0;
  unit_state.BP1_ON = 0;
  unit_state.BP2_ON = 0;
  unit_state.batch_count1 = 0;
  unit_state.BATCH_COUNT2 = 0;
  unit_state.pbSangSan = false;
  unit_state.pbSangSan2 = false;
  unit_state.bInSong1 = false;
  unit_state.bInSong2 = false;
  unit_state.batch = 1;
  unit_state.flag = 0;
  picker_protocol.HEAD = 0;
  picker_protocol.HEAD1 = 0;
  picker_protocol.isEditing = false;
  picker_protocol.MOLTAL1 = 0;
  picker_protocol.MOLTAL_IP = 0;
  // Assigning a fresh struct clears all the issue modes at once, including one added later with a
  // zero default.
  issue_modes = IssueModes{};
  print_settings.송장인쇄 = 1;
  print_settings.PRT_CHK = 1;
  grid_cursors._lastkey_chk = false;
}

}  // namespace keld
