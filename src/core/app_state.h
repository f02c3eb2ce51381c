#pragma once
// The state every module of the station shares, grouped and named as the system names it. Texts
// are CP949 bytes where they come from or go to tables, UTF-8 (QString) where only forms use them.
// reset_pass() and reset_load() set the start values; nothing else resets state.
#include <array>
#include <string>

#include "xbase/date.h"
#include "xbase/decimal.h"

namespace keld {

struct StationConfig {
  // config.kel
  std::string com1_use, COM2_USE;
  int lpt = 0;
  std::string drv, BPan;
  std::string com1_port, com1_speed, com1_chk, COM1_DATA, com1_stop;
  std::string com2_port, com2_speed, com2_chk, COM2_DATA, com2_stop;
  std::string ram_d;
  int company = 0;
  std::string ch_vema, as_re, SHA_D;
  int t_majin = 0;
  std::string Def_dir;
  bool config_read = false;  // false when config.kel could not be opened
  // madbf\etc.dbf
  std::string nname_tel, eedit1, YYEJUNG, dDONG;
  std::string ffdrv_name, ssdrv_name, ff_dir, ss_dir;
  std::string ccom_name, ssha_name;
  std::string prt_ini;        // the set digit as stored
  bool text_tickets = false;  // tickets print as text to the printer port ("DOS")

  int units() const { return BPan == "2" ? 2 : 1; }
};

struct DayFiles {
  std::string lcymd;                            // start-up day, yymmdd
  std::string lcYJfname, lcSJfname, lcSEfname;  // stored names (backslashes)
  std::string yydate;                           // working date yyyy.mm.dd
  xbase::Date ddate;
  std::string PATH_YEDBF, PATH_SODBF;
  std::string START_DATE, END_DATE;
  // The working day's files were just created empty by the day switch: nothing to upload yet, and
  // an upload must not wipe the server's copy of that day.
  bool working_day_fresh = false;
};

struct UnitState {
  int BP1_SELE = 1, BP2_SELE = 0;
  int ip_pos = 1, ip_pos2 = 1;
  std::array<bool, 6> sj1_prt{}, sj2_prt{};
  std::array<std::array<std::string, 8>, 3> bpdata1{}, bpdata2{};
  int BP1_ON = 0, BP2_ON = 0;
  int batch_count1 = 0, BATCH_COUNT2 = 0;
  bool pbSangSan = false, pbSangSan2 = false;
  bool bInSong1 = false, bInSong2 = false;
  std::string TTIME1, TTIME2;
  int batch = 1;
  std::string ccno;
  std::string com_data, in_data2 = " ";
  int flag = 0;
};

struct PickerProtocol {
  int HEAD = 0, HEAD1 = 0;
  std::string LOOK_CODE;
  std::string FORM_chk, ED_name;
  std::uint32_t RECPOS = 0, SO_POS = 0;
  bool isEditing = false;
  int MOLTAL1 = 0, MOLTAL_IP = 0;
};

struct IssueModes {
  int 수정발행 = 0, 임의발행 = 0, 회차발행 = 0, 재발행 = 0, 삭제복구 = 0, 송장입력수정 = 0;
};

struct PrintSettings {
  int 송장인쇄 = 1;
  std::string prt_use;
  int PRT_CHK = 1;
  std::string FINAME, pprt;
};

struct ServerLinksState {
  bool nhnd1 = false, nhnd2 = false, nhnd3 = false;  // connections open
  bool ynhnd1 = false;
  int panck = 1;
  std::string v_법인코드, v_공장코드;
};

struct ReportTotals {
  xbase::Decimal TOT_YE, TOT_CH, TOT_JAN, LUBE_TOTAL, GA_TOTAL, PO_TOTAL;
  long long CNT1_TOTAL = 0, 총회전수 = 0;
  xbase::Decimal TMG1, TMG2;
  // The console's totals boxes as the recount fills them.
  xbase::Decimal unit1_m3, unit2_m3;
  long long unit1_trucks = 0, unit2_trucks = 0, schedule_trucks = 0;
};

struct FormHandles {
  bool tarvo = false;  // the console is open
  std::string vema, sujung_name, lsong_name, CDIS_name, Rview_name, mol_name, O_KELD, Okeld1_name;
};

struct ApprovalBoxes {
  int 결재칸수 = 0;
  std::array<std::string, 6> man{};
  // The box titles the report layouts read: 결재<n><k> is 결재[n - 1][k - 1] (CP949).
  std::array<std::array<std::string, 6>, 6> 결재{};
};

struct GridCursors {
  std::uint32_t NOW_RECNO = 0, GRID3_REC = 0, NO_RECNO = 0;
  int old_colm = 0;
  std::uint32_t car_RECNO = 0, b_RECNO = 0, hyu_RECNO = 0, ger_RECNO = 0;
  bool _lastkey_chk = false;
};

struct AppState {
  StationConfig station_config;
  DayFiles day_files;
  UnitState unit_state;
  PickerProtocol picker_protocol;
  IssueModes issue_modes;
  PrintSettings print_settings;
  ServerLinksState server_links;
  ReportTotals report_totals;
  FormHandles form_handles;
  ApprovalBoxes approval_boxes;
  GridCursors grid_cursors;
  // 1: the schedule is locked against editing, 0: the clerk edits it.
  int work = 1;
  // The upload's own busy state, kept apart from `work` so a recount never unlocks a schedule the
  // clerk locked.
  bool uploading = false;
  // The day log could not be written; reported once until it works again.
  bool day_log_failed = false;
  // The clerk answered No in the error dialog inside an event handler: the run ends at once.
  bool quit_now = false;

  // Start values of every pass of the start loop. `today` is the station clock's date.
  void reset_pass(const xbase::Date& today, const std::string& corp_code,
                  const std::string& plant_code);
  // Start values each time the console opens (its load step).
  void reset_load(const xbase::Date& today);
};

}  // namespace keld
