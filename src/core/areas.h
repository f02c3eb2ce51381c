#pragma once
// The fixed work-area numbers of the station, named once. The plan of what each one opens
// (table, alias, mode) is data/layouts' work_area_plan(); modules name the area they use.

namespace keld::area {
constexpr int kQueue1 = 1;         // CH_IP1
constexpr int kQueue2 = 2;         // CH_IP2
constexpr int kTicket = 4;         // KELD_SONG, the day's tickets
constexpr int kTruck = 5;          // IM_CAR
constexpr int kMix = 6;            // IM_BAEHAP
constexpr int kCustomer = 7;       // IM_GER
constexpr int kSite = 8;           // IM_HYUN
constexpr int kHoching = 9;        // HOCHING
constexpr int kSchedule = 10;      // KELD_YEJUNG, the day's schedule
constexpr int kAggregate = 11;     // GOL
constexpr int kCement = 12;        // SIMENT
constexpr int kTicketCopy = 13;    // IM_SONG, the working copy of the tickets
constexpr int kTicketBuf1 = 14;    // SONG_PRT
constexpr int kScheduleCopy = 16;  // IM_YEJUNG
constexpr int kTicketBuf2 = 17;    // SONG2_PRT
constexpr int kTicketBuf3 = 18;    // SONG3_PRT
constexpr int kWater = 19;         // KELD_WATOR
constexpr int kPp = 22;            // SDBF\PP
constexpr int kSet = 24;           // mdesign, the active mix-design set
constexpr int kMixLog = 26;        // mj_data
constexpr int kSeo = 40;           // KELD_SEO
constexpr int kSettings = 62;      // madbf\etc.dbf in its browse
}  // namespace keld::area
