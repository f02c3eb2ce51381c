#pragma once
// The structures of the system's tables: the templates the day files are copied from, the
// masters, the load queues, the print buffers and the scratch tables. Every module that creates
// one of these tables takes its structure from here, so a field that one module writes is there
// for the module that reads it.
//
// Field names are stored as dBase names: upper case, at most 10 bytes. The plant constants and
// the upload staging tables carry Hangul names as the system has always named them; those are
// kept as CP949 bytes (see hoching_field()).
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table.h"

namespace keld::data {

// --- the day's records
xbase::Structure yejung_layout();       // schedule row; YEDBF\YEJUNG.DBF, yedbf\YE<yymmdd>.DBF
xbase::Structure songjang_layout();     // ticket row; SODBF\SONGJANG.DBF, sodbf\SO<yymmdd>.DBF
xbase::Structure song_buf_layout();     // print buffers SONG_PRT, SONG2_PRT, SONG3_PRT
xbase::Structure wator_layout();        // water trucks; WADBF\WATOR.DBF, wadbf\WA<yymmdd>.DBF
xbase::Structure mdesign_layout();      // one mix design; the sets mdbf\mdesign<n>, mde_data
xbase::Structure mdesign_log_layout();  // MDESIGN + CONO + DATE; MDBF\MDESIGN.DBF, MD<yymmdd>

// --- load queues MADBF\CH_IP1, MADBF\CH_IP2 (record number = slot)
xbase::Structure ch_ip_layout();
// The printed flag of a slot is stored with the slot (a project decision: the flag belongs to the
// load, so a load that stays queued across a restart is still known to be issued). Both queues
// share one structure; unit 1's queue keeps its flags in SJ1_PRT, unit 2's in SJ2_PRT.
// Throws keld::Error for a unit other than 1 or 2.
std::string ch_ip_printed_field(int unit);

// --- masters in MADBF
xbase::Structure ger_layout();      // customers
xbase::Structure hyun_layout();     // sites
xbase::Structure carno_layout();    // trucks
xbase::Structure baehap_layout();   // mix designations (규격)
xbase::Structure goljae_layout();   // aggregates
xbase::Structure siment_layout();   // cements
xbase::Structure hoching_layout();  // plant constants, one record
xbase::Structure etc_layout();      // station settings madbf\etc.dbf, one record

// A plant-constants field name (given in UTF-8, e.g. "출하자") as stored in MADBF\HOCHING.
std::string hoching_field(std::string_view utf8_name);

// --- scratch and staging tables
xbase::Structure im_song1_layout();  // SODBF\IM_SONG1: SONGJANG + WA_NUGE1 (past-day viewer)
xbase::Structure wap_keld_layout();  // yedbf\wap_keld: schedule rows staged for the upload
xbase::Structure wap_song_layout();  // sodbf\wap_song: ticket rows staged for the upload
xbase::Structure seo_layout();       // TDBF\SEO: approval boxes per report layout
xbase::Structure pp_layout();        // SDBF\PP: field numbers of the four gravel fields

// The stored names of the staging tables' code columns (CP949).
std::string corp_code_field();   // 법인코드
std::string plant_code_field();  // 공장코드

// Field numbers (1-based positions in the MDESIGN record) of the four gravel fields, as SDBF\PP
// holds them in a new plant.
std::vector<int> default_gravel_positions();

// --- the work-area plan
using LayoutFn = xbase::Structure (*)();

struct AreaPlan {
  int area = 0;
  std::string alias;  // empty where the opener gives none
  std::string table;  // stored name; "<yymmdd>" and "<n>" stand for the day and the set digit
  xbase::Mode mode = xbase::Mode::Shared;
  bool at_load = false;       // opened by the console's load step
  LayoutFn layout = nullptr;  // nullptr: the table's structure is owned elsewhere
};

// Every fixed area of the plant station, in area order.
const std::vector<AreaPlan>& work_area_plan();
// The plan row of an area, or nullptr when the plan has none.
const AreaPlan* find_area(int area);

}  // namespace keld::data
