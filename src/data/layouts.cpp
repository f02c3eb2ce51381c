#include "data/layouts.h"

#include "core/error.h"
#include "xbase/codepage.h"

namespace keld::data {

namespace {

using xbase::C;
using xbase::D;
using xbase::L;
using xbase::N;

// Widths the records leave free, chosen once here so that every copy of a value (master ->
// schedule -> queue slot -> ticket -> print buffer) has room for it. Widths count CP949 bytes,
// two per Hangul syllable.
constexpr int kNameWidth = 40;         // customer and site names: 20 Hangul syllables
constexpr int kTelWidth = 15;          // "031-1234-5678" with room for an extension digit
constexpr int kRemarkWidth = 30;       // master remarks; the text ticket fills a 30-byte site line
constexpr int kOrderRemarkWidth = 40;  // schedule remark ("차량현황" column)
constexpr int kDriverWidth = 10;       // driver's name: up to five syllables
constexpr int kPlateWidth = 16;        // "경기81바1234" is 12 bytes
constexpr int kMixCodeWidth = 5;       // four digits stored without the dash, one spare
constexpr int kMixSpecWidth = 10;      // "25-240-15" and one blank before an admixture name
constexpr int kMixTypeWidth = 9;       // the master's designation text (규격), positions 1-9
constexpr int kAggregateWidth = 20;    // aggregate kind
constexpr int kAirWidth = 10;          // "4.5 ± 1.5" (± is two bytes)
constexpr int kCementWidth = 20;       // cement kind
constexpr int kAdmixtureWidth = 20;    // admixture; the text ticket prints its last 16 bytes
constexpr int kMaterialWidth = 20;     // blended material and fly-ash names
constexpr int kQueueTypeWidth = kMixSpecWidth + 10;  // mix text + first 9 bytes of admixture
constexpr int kPriceWidth = 10;
constexpr int kCodeWidth = 3;  // corporation and plant codes of the upload

// Quantities of a mix design per m3: gravel, sand and cement in whole kg, water with one
// decimal, admixtures with two (as the panel takes them).
constexpr int kKgWidth = 5;

void append(xbase::Structure& to, const xbase::Structure& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

std::string hoching_field(std::string_view utf8_name) { return xbase::cp949(utf8_name); }
std::string corp_code_field() { return xbase::cp949("법인코드"); }
std::string plant_code_field() { return xbase::cp949("공장코드"); }

xbase::Structure yejung_layout() {
  return {
      N("CODE", 2),
      C("SCODE", 6),
      C("SAHO", kNameWidth),
      C("S_TEL", kTelWidth),
      C("S_GER", kRemarkWidth),
      C("HCODE", 4),
      C("HYUN", kNameWidth),
      C("H_TEL", kTelWidth),
      C("S_HYUN", kRemarkWidth),
      C("GNO", 1),
      C("GOL", kAggregateWidth),
      C("AIR", kAirWidth),
      C("SNO", 1),
      C("SIMEN", kCementWidth),
      C("BCODE", kMixCodeWidth),
      C("BHAP", kMixSpecWidth),
      C("HONHWA", kAdmixtureWidth),
      C("HONNAME", kMaterialWidth),
      N("HONQTY", 8, 2),
      C("SIMEN1", kMaterialWidth),
      N("SI_USE", 8, 2),
      N("SI_USE1", 8, 2),
      N("YE", 7, 2),
      N("CH", 7, 2),
      N("JAN", 7, 2),
      N("NUGE", 3),
      C("F_TIME", 4),
      C("F_CARNO", 4),
      C("REMK", kOrderRemarkWidth),
      N("HON", 1),
      C("SPC_TIME", 3),
      N("PRT", 1),
      C("MG", 4),
  };
}

xbase::Structure songjang_layout() {
  return {
      N("CONO", 4),
      N("CODE", 2),
      C("SCODE", 6),
      C("SAHO", kNameWidth),
      C("HCODE", 4),
      C("HYUN", kNameWidth),
      C("S_TEL", kTelWidth),
      C("S_GER", kRemarkWidth),
      C("H_TEL", kTelWidth),
      C("S_HYUN", kRemarkWidth),
      C("BCODE", kMixCodeWidth),
      C("BHAP", kMixSpecWidth),
      C("GOL", kAggregateWidth),
      C("SIMEN", kCementWidth),
      N("SI_USE", 8, 2),
      N("HON", 1),
      N("PRT", 1),
      C("HONHWA", kAdmixtureWidth),
      C("HONNAME", kMaterialWidth),
      N("HONQTY", 8, 2),
      C("SIMEN1", kMaterialWidth),
      N("SI_USE1", 8, 2),
      D("DATE"),
      C("TIME", 4),
      C("CNO", 4),
      C("NAME", kDriverWidth),
      C("CNO1", kPlateWidth),
      // The truck before the previous one; the print buffer of corrected tickets also keeps the
      // aggregate's air content here.
      C("AIR", kAirWidth),
      N("NUGE1", 4),
      N("NUGE2", 7, 2),  // shipped m3 of the order after this ticket
      N("LUBE", 7, 2),
      C("MOLTAL", 1),
      C("M_BCODE", kMixCodeWidth),
      C("M_BHAP", kMixSpecWidth),
      N("MOLLUBE", 5, 2),
      C("BNO", 1),
      N("CHEK", 1),
      C("CHEK_CONT", 4),
      C("DANGA", kPriceWidth),
  };
}

xbase::Structure song_buf_layout() {
  // One structure for the three buffers: the corrected-ticket buffer needs the aggregate and
  // cement codes, and the unit buffers simply never write them.
  xbase::Structure s = songjang_layout();
  append(s, {C("F_CARNO", 4), C("GNO", 1), C("SNO", 1)});
  return s;
}

xbase::Structure im_song1_layout() {
  xbase::Structure s = songjang_layout();
  s.push_back(N("WA_NUGE1", 4));
  return s;
}

xbase::Structure ch_ip_layout() {
  return {
      N("CODE", 2),
      C("SAHO", kNameWidth),
      C("HYUN", kNameWidth),  // a mortar row holds 10 bytes of the name and "(몰탈추가)"
      C("BCODE", kMixCodeWidth),
      C("TYPE", kQueueTypeWidth),
      N("CHK", 1),
      N("LUBE", 5, 2),  // 99.99; a return load may make it negative
      N("S_LUBE", 5, 2),
      C("CNO", 4),
      C("NAME", kDriverWidth),
      C("CNO1", kPlateWidth),
      C("TIME", 4),
      C("BNO", 1),
      C("MOLTAL", 1),
      N("MOLLUBE", 5, 2),
      C("M_BCODE", kMixCodeWidth),
      C("M_BHAP", kMixSpecWidth),
      N("SLMP", 3),
      L("SJ1_PRT"),
      L("SJ2_PRT"),
  };
}

std::string ch_ip_printed_field(int unit) {
  if (unit == 1) return "SJ1_PRT";
  if (unit == 2) return "SJ2_PRT";
  throw keld::Error("no such plant unit: " + std::to_string(unit), "CH_IP");
}

xbase::Structure wator_layout() {
  return {
      C("CNO", 4), C("NAME", kDriverWidth), N("WA_NUGE1", 4), C("CHECK", 10), D("DATE"),
  };
}

xbase::Structure mdesign_layout() {
  // The gravel fields stand at positions 7 to 10, where SDBF\PP of a new plant points.
  return {
      N("CODE", 4),           C("GMAX", 2),           N("HCGD", 3),
      N("SLMP", 2),           N("WC", 5, 1),          N("SA", 5, 1),
      N("GRAVEL", kKgWidth),  N("GRAVEL2", kKgWidth), N("GRAVEL3", kKgWidth),
      N("GRAVEL4", kKgWidth), N("SAND", kKgWidth),    N("SAND2", kKgWidth),
      N("SAND3", kKgWidth),   N("CEMENT", kKgWidth),  N("CEMENT2", kKgWidth),
      N("CEMENT3", kKgWidth), N("CEMENT4", kKgWidth), N("WATER", 5, 1),
      N("WATER2", 5, 1),      N("ADM", 6, 2),         N("ADM1", 6, 2),
      N("ADM2", 6, 2),        N("ADM3", 6, 2),        N("MBSA", 6, 2),
      N("UTW", kKgWidth),
  };
}

xbase::Structure mdesign_log_layout() {
  xbase::Structure s = mdesign_layout();
  append(s, {N("CONO", 4), D("DATE")});
  return s;
}

std::vector<int> default_gravel_positions() { return {7, 8, 9, 10}; }

xbase::Structure pp_layout() { return {N("G1", 2), N("G2", 2), N("G3", 2), N("G4", 2)}; }

xbase::Structure ger_layout() {
  return {
      C("GCODE", 6),
      C("GERAE", kNameWidth),
      C("TEL", kTelWidth),
      C("REMK", kRemarkWidth),
  };
}

xbase::Structure hyun_layout() {
  return {
      C("HCODE", 4),
      C("HYUNJANG", kNameWidth),
      C("TEL", kTelWidth),
      C("REMK", kRemarkWidth),
  };
}

xbase::Structure carno_layout() {
  return {
      C("CNO", 4),
      C("NAME", kDriverWidth),
      C("CNAME", kPlateWidth),
  };
}

xbase::Structure baehap_layout() {
  return {
      C("BCODE", kMixCodeWidth),
      C("BGMAX", 2),
      C("BHCGD", 3),  // strength, or "1:" and the ratio digit for a mortar
      C("BSLMP", 2),
      C("FLYNAME", kMaterialWidth),
      C("REMK", 10),  // fly-ash amount as text; the ticket takes its numeric value
      C("HONH", kAdmixtureWidth),
      C("HONNAME", kMaterialWidth),
      N("HONQTY", 8, 2),
      C("TYPE", kMixTypeWidth),
  };
}

xbase::Structure goljae_layout() {
  return {
      C("GNO", 1),
      C("GOL", kAggregateWidth),
      C("AIR", kAirWidth),
  };
}

xbase::Structure siment_layout() {
  return {
      C("SNO", 1),
      C("SIMENT", kCementWidth),
  };
}

xbase::Structure hoching_layout() {
  return {
      N(hoching_field("배치수1"), 5, 2),  // m3 per batch of unit 1
      N(hoching_field("배치수2"), 5, 2),
      C(hoching_field("출하자"), kDriverWidth),  // the shipping clerk printed on the ticket
      N("AIR1", 3, 1),
      N("AIR2", 3, 1),
      C("YUM", 10),  // chloride content as the clerk writes it
      C(hoching_field("표특"), 20),
      C(hoching_field("모래"), 20),
      C(hoching_field("비고1"), 40),
  };
}

xbase::Structure etc_layout() {
  return {
      C("NAME_TEL", 40),  C("EDIT1", 20),     C("YEJUNG", 1),  C("DONG", 1),
      C("FDRV_NAME", 20), C("SDRV_NAME", 20), C("F_DIR", 60),  C("S_DIR", 60),
      C("COM_NAME", 20),  C("SHA_NAME", 20),  C("PRT_INI", 3),  // a set digit, or "DOS" for text
                                                                // tickets
  };
}

xbase::Structure wap_keld_layout() {
  return {
      C(corp_code_field(), kCodeWidth),
      C(plant_code_field(), kCodeWidth),
      D("DATE"),
      N("CODE", 2),
      C("SCODE", 6),
      C("SAHO", kNameWidth),
      C("HCODE", 4),
      C("HYUN", kNameWidth),
      C("BCODE", kMixCodeWidth),
      C("BHAP", kMixSpecWidth),
      N("YE", 7, 2),
      N("CH", 7, 2),
      N("JAN", 7, 2),
      N("NUGE", 3),
      C("MG", 4),
      C("REMK", kOrderRemarkWidth),
  };
}

xbase::Structure wap_song_layout() {
  return {
      C(corp_code_field(), kCodeWidth),
      C(plant_code_field(), kCodeWidth),
      D("DATE"),
      N("CONO", 4),
      N("CODE", 2),
      C("SCODE", 6),
      C("SAHO", kNameWidth),
      C("HCODE", 4),
      C("HYUN", kNameWidth),
      C("BCODE", kMixCodeWidth),
      C("BHAP", kMixSpecWidth),
      N("LUBE", 7, 2),
      C("TIME", 4),
      C("CNO", 4),
      C("NAME", kDriverWidth),
      N("CHEK", 1),
      C("BNO", 1),
      N("NUGE1", 4),
      N("NUGE2", 7, 2),
      C("DANGA", kPriceWidth),
  };
}

xbase::Structure seo_layout() {
  return {
      C("SEO", 20),  // report layout name
      N("NO1", 1),   C("MAN1", 10), C("MAN2", 10), C("MAN3", 10),
      C("MAN4", 10), C("MAN5", 10), C("MAN6", 10),
  };
}

const std::vector<AreaPlan>& work_area_plan() {
  using xbase::Mode;
  static const std::vector<AreaPlan> plan = {
      {1, "CH_IP1", "MADBF\\CH_IP1", Mode::Shared, true, &ch_ip_layout},
      {2, "CH_IP2", "MADBF\\CH_IP2", Mode::Shared, true, &ch_ip_layout},
      {4, "KELD_SONG", "sodbf\\SO<yymmdd>.DBF", Mode::Shared, true, &songjang_layout},
      {5, "IM_CAR", "MADBF\\CARNO", Mode::Shared, true, &carno_layout},
      {6, "IM_BAEHAP", "MADBF\\BAEHAP", Mode::Shared, true, &baehap_layout},
      {7, "IM_GER", "MADBF\\GER", Mode::Shared, true, &ger_layout},
      {8, "IM_HYUN", "MADBF\\HYUN", Mode::Shared, true, &hyun_layout},
      {9, "HOCHING", "MADBF\\HOCHING", Mode::Shared, true, &hoching_layout},
      {10, "KELD_YEJUNG", "yedbf\\YE<yymmdd>.DBF", Mode::Shared, true, &yejung_layout},
      {11, "GOL", "MADBF\\GOLJAE", Mode::Shared, true, &goljae_layout},
      {12, "SIMENT", "MADBF\\SIMENT", Mode::Shared, true, &siment_layout},
      // Emptied and refilled by the forms that use it, so they hold it alone meanwhile.
      {13, "IM_SONG", "SODBF\\IM_SONG", Mode::Exclusive, false, &songjang_layout},
      {14, "SONG_PRT", "SODBF\\SONG_PRT", Mode::Shared, true, &song_buf_layout},
      {16, "IM_YEJUNG", "YEDBF\\IM_YEJUNG", Mode::Exclusive, false, &yejung_layout},
      {17, "SONG2_PRT", "SODBF\\SONG2_PRT", Mode::Shared, true, &song_buf_layout},
      {18, "SONG3_PRT", "SODBF\\SONG3_PRT", Mode::Shared, true, &song_buf_layout},
      {19, "KELD_WATOR", "wadbf\\WA<yymmdd>.DBF", Mode::Shared, true, &wator_layout},
      // Chart holders: their structure belongs to the report.
      {20, "VEMA_GR", "GRDBF\\GRAPH", Mode::Shared, false, nullptr},
      {21, "VEMA_GR1", "GRDBF\\GRAPH1", Mode::Shared, false, nullptr},
      {22, "", "SDBF\\PP", Mode::Shared, false, &pp_layout},
      {23, "VEMA_GR2", "GRDBF\\GRAPH2", Mode::Shared, false, nullptr},
      {24, "mdesign", "mdbf\\mdesign<n>", Mode::Shared, false, &mdesign_layout},
      {26, "mj_data", "MDBF\\MD<yymmdd>.DBF", Mode::Shared, true, &mdesign_log_layout},
      {30, "", "SODBF\\IM_SONG1", Mode::Exclusive, false, &im_song1_layout},
      {31, "", "WADBF\\IM_WATOR", Mode::Exclusive, false, &wator_layout},
      {40, "KELD_SEO", "TDBF\\SEO", Mode::Shared, false, &seo_layout},
      {51, "", "sodbf\\wap_song", Mode::Exclusive, false, &wap_song_layout},
      {60, "o_songjang", "sodbf\\o_songjang", Mode::Exclusive, false, &songjang_layout},
      {61, "", "yedbf\\wap_keld", Mode::Exclusive, false, &wap_keld_layout},
      {62, "", "madbf\\etc.dbf", Mode::Exclusive, false, &etc_layout},
      {70, "", "yedbf\\o_yejung", Mode::Exclusive, false, &yejung_layout},
      {98, "IM_WATOR", "WADBF\\IM_WATOR", Mode::Exclusive, false, &wator_layout},
      // The panel's own rows; their structure belongs to the panel restore.
      {99, "", "pdata\\ss<yymmdd>.DBF", Mode::Shared, false, nullptr},
  };
  return plan;
}

const AreaPlan* find_area(int area) {
  for (const AreaPlan& p : work_area_plan()) {
    if (p.area == area) return &p;
  }
  return nullptr;
}

}  // namespace keld::data
