// An office station's working folder over a plant folder, and its start over the shared tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "common/station_fixture.h"
#include "core/areas.h"
#include "core/config.h"
#include "core/station.h"
#include "data/load_step.h"
#include "data/plant_folder.h"
#include "office/mix_send.h"
#include "office/office_fixture.h"
#include "office/office_load.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "records/set_send.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;

// Runs once with the plant folder named TARVO and once with another name, because the office must
// reach the plant by its drive mapping and not by the folder's name on disk.
TEST(OfficeStart, TheOfficeOpensThePlantsTablesAndItsOwn) {
  for (const char* plant_name : {"TARVO", "plant-a"}) {
    // The load step is held back so that the configuration can be checked first and the step then
    // called here with its own EXT_CNT.
    keldtest::OfficePlant o(plant_name, /*load=*/false);
    keld::Station& station = o.station();
    const keld::SilentDialogs& dialogs = o.dialogs;
    const fs::path& plant = o.plant;
    const fs::path& office = o.office;
    EXPECT_EQ(station.state.station_config.ch_vema, "VEMA") << plant_name;
    EXPECT_EQ(station.state.station_config.com1_use, "0");

    int EXT_CNT = 0;
    keld::office::office_load_step(station, EXT_CNT);
    EXPECT_EQ(EXT_CNT, 3);
    // The silent dialogs record what would have been shown, so an empty list means the start
    // raised no message; otherwise the texts are printed.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    const std::string ymd = station.today().yymmdd();
    // Today's files were made at the plant, not in the office's folder, and hold no seed row.
    ASSERT_TRUE(fs::exists(plant / "yedbf" / ("YE" + ymd + ".DBF"))) << plant_name;
    EXPECT_FALSE(fs::exists(office / "yedbf" / ("YE" + ymd + ".DBF")));
    xbase::Table& schedule = station.areas.at(keld::area::kSchedule);
    EXPECT_EQ(schedule.reccount(), 0u);
    EXPECT_EQ(station.areas.alias_of(keld::area::kSchedule), "VEMA_YEJUNG");
    EXPECT_EQ(station.areas.alias_of(keld::area::kTicket), "VEMA_SONG");
    // Both paths are resolved before they are compared, so a different spelling of the same place
    // does not fail the test. The queue must lie in the plant's folder.
    EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kQueue1).path()),
              fs::weakly_canonical(plant / "madbf" / "CH_IP1.DBF"));
    // The ticket buffer is the counterpart of the queue above: it has to come from the office's
    // own folder.
    EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kTicketBuf3).path()).parent_path(),
              fs::weakly_canonical(office / "sodbf"));
    // The station keeps the drive-letter form, which is the same for both plant names even when
    // the real folder is plant-a.
    EXPECT_EQ(station.state.day_files.PATH_YEDBF, "G:\\TARVO\\yedbf\\");
    EXPECT_EQ(station.state.day_files.lcYJfname, "YE" + ymd + ".DBF");
    EXPECT_NE(station.areas.find(keld::area::kSet), nullptr);
  }
}

// A plant folder that has gone (moved, the share away): one message names the folder as the
// office stores it, where it leads and the settings that point there.
TEST(OfficeStart, APlantFolderThatHasGoneIsNamedWithTheSettingsThatPointThere) {
  for (const char* plant_name : {"TARVO", "plant-a"}) {
    SCOPED_TRACE(plant_name);
    keldtest::OfficePlant o(plant_name, /*load=*/false);
    EXPECT_EQ(keld::office::plant_folder_problem(o.station()), "");
    fs::rename(o.plant, o.root / "moved");
    const std::string problem =
        xbase::utf8(xbase::cp949(keld::office::plant_folder_problem(o.station())));
    EXPECT_NE(problem.find("G:\\TARVO\\"), std::string::npos) << problem;
    EXPECT_NE(problem.find("찾을 수 없습니다"), std::string::npos) << problem;
    EXPECT_NE(problem.find("keld.ini 의 [drives] G="), std::string::npos) << problem;
    EXPECT_NE(problem.find("config.kel"), std::string::npos) << problem;
    // Where the name leads, and the drive's folder as keld.ini has it.
    const fs::path g = keld::read_install_settings(o.office).drives.at('G');
    EXPECT_NE(problem.find("[drives] G=" + g.string() + " "), std::string::npos) << problem;
    EXPECT_NE(problem.find("(" + (g / "TARVO").string() + ")"), std::string::npos) << problem;
  }
}

// A new office's sets are the plant's live designs, so its first send gives the plant back what
// it had instead of retiring every design.
TEST(OfficeStart, ANewOfficeStartsFromThePlantsSets) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  keld::data::create_plant(root / "TARVO", false);
  {
    // The block closes the table before create_office reads the plant's sets.
    xbase::Session s;
    xbase::Table set1 = xbase::Table::open(s, (root / "TARVO" / "mdbf" / "mdesign1.dbf").string());
    set1.append({{"CODE", 1001}});
    set1.append({{"CODE", 1002}});
    // append leaves the new row current, so this marks 1002 and leaves 1001 and 1003 live.
    set1.delete_();
    set1.append({{"CODE", 1003}});
  }
  keld::create_office(root / "office", root / "TARVO");
  xbase::Session s;
  // Deleted rows are made visible here, so a copied 1002 would show up as "1002*," and not slip by
  // unseen.
  xbase::DeletedGuard all(s, true);
  for (int n = 0; n <= 9; ++n) {
    xbase::Table own = xbase::Table::open(
        s, (root / "office" / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")).string());
    std::string codes;
    for (own.go_top(); !own.eof(); own.skip()) {
      codes += std::to_string(own.integer("CODE")) + (own.deleted() ? "*," : ",");
    }
    // Set 1 holds exactly the two live codes; the other nine sets must exist and be empty, since
    // their plant sets are empty.
    EXPECT_EQ(codes, n == 1 ? "1001,1003," : "") << n;
  }
  // No file with the .new ending may be left beside the finished set.
  EXPECT_FALSE(fs::exists(root / "office" / "mdbf" / "mdesign1.dbf.new"));
}

// Covers a folder that exists but holds no plant, and one that does not exist; both must end in an
// exception.
TEST(OfficeStart, AFolderThatIsNoPlantIsRefused) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "empty");
  EXPECT_THROW(keld::create_office(root / "office", root / "empty"), std::exception);
  EXPECT_THROW(keld::create_office(root / "office", root / "missing"), std::exception);
}

}  // namespace

// ---- the mix-design send

namespace {

// The configuration is read but the load step is not run, so the send is tested on a station whose
// areas that step has not opened.
struct SendFixture : keldtest::OfficePlant {
  SendFixture() : OfficePlant("TARVO", /*load=*/false) {}
  // Rows CODE 1000+n*10+i of a set: `live` live ones, then one deleted.
  void fill(const fs::path& folder, int n, int live, int base) {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(
        s, (folder / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")).string());
    // With n 3, live 2 and base 1000 this gives 1030 and 1031, and the deleted row below is 1039.
    // Up to nine live rows stay clear of that last code.
    for (int i = 0; i < live; ++i) t.append({{"CODE", base + n * 10 + i}});
    t.append({{"CODE", base + n * 10 + 9}});
    t.delete_();
  }
  // The set's codes as "live:1,2|deleted:3".
  static std::string codes(const fs::path& file) {
    // A session of its own keeps the reading independent of the station's session and its setting
    // for deleted rows.
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, file.string());
    std::string live, dead;
    xbase::DeletedGuard all(s, true);
    for (t.go_top(); !t.eof(); t.skip()) {
      (t.deleted() ? dead : live) += std::to_string(t.integer("CODE")) + ",";
    }
    return "live:" + live + "|deleted:" + dead;
  }
  // Comparing raw bytes shows that a file was not written at all, which equal codes alone would
  // not.
  static std::string bytes(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(MixSend, PlantSetsGetTheStationsLiveRowsAndKeepTheirOldOnesDeleted) {
  SendFixture f;
  for (int n = 0; n <= 9; ++n) {
    f.fill(f.office, n, 2, 1000);
    f.fill(f.plant, n, 1, 5000);
  }
  const std::string set0 = SendFixture::bytes(f.plant / "mdbf" / "mdesign0.dbf");
  f.station().session.set_show_deleted(true);  // the recovery mode does not send deleted designs
  EXPECT_EQ(keld::office::배합전송(f.station()), 9) << f.dialogs.shown.join("\n").toStdString();
  for (int n = 1; n <= 9; ++n) {
    const std::string mine = std::to_string(1000 + n * 10) + "," + std::to_string(1001 + n * 10);
    EXPECT_EQ(SendFixture::codes(f.plant / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")),
              "live:" + mine + ",|deleted:" + std::to_string(5000 + n * 10) + ",")
        << n;
  }
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign0.dbf"), set0);
  ASSERT_EQ(f.dialogs.shown.size(), 11);
  EXPECT_EQ(f.dialogs.shown[1], "|1 번 배합 전송 완료");
  EXPECT_EQ(f.dialogs.shown.last(), "배합전송|배합전송(시실험 -->출하)완료");
}

TEST(MixSend, NoSendsNothingAndTest1TxtSendsToTheTestFolder) {
  SendFixture f;
  f.fill(f.office, 1, 1, 1000);
  const std::string before = SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf");
  f.dialogs.answer = false;
  // A refusal returns -1, which keeps it apart from a count of sets sent.
  EXPECT_EQ(keld::office::배합전송(f.station()), -1);
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf"), before);

  // With test1.txt the sets go to <drive>\TARVO1; without that folder each set is an error.
  std::ofstream(f.office / "test1.txt") << "";
  keld::data::create_plant(f.root / "TARVO1", false);
  f.dialogs.answer = true;
  // Only set 1 was filled, but the empty sets count as sent too, hence 9.
  EXPECT_EQ(keld::office::배합전송(f.station()), 9);
  EXPECT_EQ(SendFixture::bytes(f.plant / "mdbf" / "mdesign1.dbf"), before);
  // The test folder's set was new, so nothing old is there to be marked deleted, and the office's
  // deleted 1019 is again left out.
  EXPECT_EQ(SendFixture::codes(f.root / "TARVO1" / "mdbf" / "mdesign1.dbf"), "live:1010,|deleted:");
}

TEST(MixSend, APlantSetHeldElsewhereGoesToTheErrorDialogAndTheOthersStaySent) {
  SendFixture f;
  for (int n = 1; n <= 9; ++n) {
    f.fill(f.office, n, 1, 1000);
    f.fill(f.plant, n, 1, 5000);
  }
  const fs::path held = f.plant / "mdbf" / "mdesign5.dbf";
  const std::string before = SendFixture::bytes(held);
  {
    // The plant's console holds set 5 exclusively (its own session: a lock that is not ours).
    xbase::Session plant;
    xbase::Table hold = xbase::Table::open(plant, held.string(), xbase::Mode::Exclusive);
    // The error dialog's Yes goes on with the next set.
    EXPECT_EQ(keld::office::배합전송(f.station()), 8);
  }
  EXPECT_EQ(SendFixture::bytes(held), before);
  for (int n : {1, 4, 6, 9}) {
    EXPECT_EQ(SendFixture::codes(f.plant / "mdbf" / ("mdesign" + std::to_string(n) + ".dbf")),
              "live:" + std::to_string(1000 + n * 10) +
                  ",|deleted:" + std::to_string(5000 + n * 10) + ",")
        << n;
  }
  const QStringList& shown = f.dialogs.shown;
  ASSERT_EQ(shown.filter("에러 발생|").size(), 1) << shown.join("\n").toStdString();
  EXPECT_TRUE(shown.filter("에러 발생|").first().contains("mdesign5", Qt::CaseInsensitive));
  EXPECT_FALSE(shown.contains("|5 번 배합 전송 완료"));
  EXPECT_TRUE(shown.contains("|4 번 배합 전송 완료"));
  EXPECT_TRUE(shown.contains("|6 번 배합 전송 완료"));
  EXPECT_EQ(shown.last(), "배합전송|배합전송(시실험 -->출하)완료");
  // The station's own sets are as they were: only the plant's are written.
  EXPECT_EQ(SendFixture::codes(f.office / "mdbf" / "mdesign5.dbf"), "live:1050,|deleted:1059,");
}

// The plant issues tickets while the office sends its sets again and again: the plant's set 1
// goes from the old designs to the new ones, and no ticket may fall between the two and miss
// its design.
TEST(MixSend, TicketsIssuedAtThePlantDuringSendsAllFindTheirDesign) {
  constexpr int kDesigns = 120;
  constexpr int kIssues = 100;
  SendFixture f;
  // Both folders start with the same codes, 1001 to 1120, so a design that a ticket cannot find
  // was missed during a send and not absent from the start.
  for (const fs::path& folder : {f.office, f.plant}) {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, (folder / "mdbf" / "mdesign1.dbf").string());
    for (int i = 1; i <= kDesigns; ++i) t.append({{"CODE", 1000 + i}});
  }
  // Opens a fresh station working directly in the plant folder, with no drive mapping. The setup,
  // the child process and the final check each build their own.
  const auto plant_station = [&] {
    auto st = std::make_unique<keld::Station>(f.plant, keld::Paths::DriveMap{},
                                              keld::Services{&f.dialogs, &f.status, &f.clock});
    keld::Com_Ini(*st);
    keld::load_step(*st);
    return st;
  };
  {
    // This station is closed before the fork, so the child does not inherit its open tables.
    auto st = plant_station();
    ASSERT_EQ(xbase::trim(st->state.station_config.prt_ini), "1");  // the plant issues from set 1
    xbase::Table& y = st->areas.at(keld::area::kSchedule);
    y.go(1);
    // The schedule row names the design as 1-060; the log rows checked at the end must show it as
    // 1060, which is among the codes filled in above.
    y.replace(xbase::Assignments{{"BCODE", std::string("1-060")}, {"YE", 9999}});
  }

  // The tickets are issued in a process of their own, so the two sides meet only through the files
  // and their locks.
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto st = plant_station();
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    // Test failures recorded in the child would not reach the parent, so it counts them and
    // reports by exit status. It leaves by _exit, which skips the destructors, and so the shared
    // temporary folder is not removed under the parent.
    int bad = 0;
    for (int i = 0; i < kIssues; ++i) {
      // The slot is written anew before each issue, so every round has an order to issue.
      keld::plantlink::write_slot(*st, 1, 1,
                                  {{"CODE", 1},
                                   {"CNO", std::string("1001")},
                                   {"TIME", std::string("0930")},
                                   {"S_LUBE", 1},
                                   {"BNO", std::string("1")},
                                   {"SJ1_PRT", false}});
      if (keld::plantlink::issue_ticket(*st, 1, 1, opt) != keld::plantlink::IssueOutcome::Issued) {
        ++bad;
      }
    }
    ::_exit(bad == 0 ? 0 : 1);
  }
  int sends = 0, status = 0;
  for (;;) {
    // Cleared for each round, so a failed send prints only its own dialogs.
    f.dialogs.shown.clear();
    EXPECT_EQ(keld::office::배합전송(f.station()), 9) << f.dialogs.shown.join("\n").toStdString();
    ++sends;
    // WNOHANG makes waitpid return 0 while the child still runs, so the sends repeat until it has
    // ended and its status is collected.
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // A child killed by a signal fails here as well as one that counted a bad issue.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A second send happens only if the child was still running after the first, so this shows that
  // the two really overlapped.
  EXPECT_GT(sends, 1);

  auto st = plant_station();
  std::set<long long> issued, logged;
  xbase::Table& so = st->areas.at(keld::area::kTicket);
  for (so.go_top(); !so.eof(); so.skip()) issued.insert(so.integer("CONO"));
  xbase::Table& log = st->areas.at(keld::area::kMixLog);
  for (log.go_top(); !log.eof(); log.skip()) {
    // CONO ties a log row to its ticket, and every row must carry the scheduled design.
    EXPECT_EQ(log.integer("CODE"), 1060) << log.integer("CONO");
    logged.insert(log.integer("CONO"));
  }
  // The numbers are gathered in a set, so reaching 100 also proves that no two tickets share one.
  EXPECT_EQ(issued.size(), std::size_t(kIssues));
  // A ticket issued without finding its design would be missing from the log, and the two sets
  // would differ.
  EXPECT_EQ(logged, issued);
  // The plant's set ends with the station's designs live once each.
  const std::string c = SendFixture::codes(f.plant / "mdbf" / "mdesign1.dbf");
  std::string live;
  for (int i = 1; i <= kDesigns; ++i) live += std::to_string(1000 + i) + ",";
  // Only the part before the bar is compared: the deleted rows grow with the number of sends,
  // which differs from run to run.
  EXPECT_EQ(c.substr(0, c.find('|')), "live:" + live);
}

}  // namespace

namespace {

// The office killed at each write of its send of set 1 (six designs over the plant's six of the
// send before), 100 sends in turn with the kill at a later write each time (a kill point past the
// send's last write lets it end normally). Before anyone restarts, the plant's issue reads the
// set; then the plant's start, the office's start or the office's next send completes what is
// left. The issue always finds the new designs, the set then holds exactly the new designs live,
// and the file never holds more than two sends' rows.
TEST(MixSend, AKilledSendLeavesTheOldSetOrTheNewOneWhole) {
  constexpr int kDesigns = 6, kSends = 100;
  SendFixture f;
  const fs::path plant_set = f.plant / "mdbf" / "mdesign1.dbf";
  const auto plant_station = [&] {
    auto st = std::make_unique<keld::Station>(f.plant, keld::Paths::DriveMap{},
                                              keld::Services{&f.dialogs, &f.status, &f.clock});
    keld::Com_Ini(*st);
    keld::load_step(*st);
    return st;
  };
  // A design's CODE in send `s`: the sends alternate between two sets of codes.
  const auto code = [](int s, int i) { return (s % 2 ? 2000 : 1000) + i; };
  {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, plant_set.string());
    for (int i = 1; i <= kDesigns; ++i) t.append({{"CODE", code(1, i)}});
  }
  std::set<int> kills_seen;
  for (int send = 0; send < kSends; ++send) {
    SCOPED_TRACE("send " + std::to_string(send));
    {
      xbase::Session s;
      const std::string own = (f.office / "mdbf" / "mdesign1.dbf").string();
      xbase::Table::create(own, xbase::Table::open(s, own).fields());
      xbase::Table t = xbase::Table::open(s, own);
      for (int i = 1; i <= kDesigns; ++i) t.append({{"CODE", code(send, i)}});
    }
    const int kill_at = send % 15 - 1;  // -1 (after the journal went), 0 (journal written), 1..
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      keld::SilentDialogs dialogs;
      keld::MemoryStatusLine status;
      keld::SystemClock clock;
      keld::Station office(f.office, keld::read_install_settings(f.office).drives,
                           keld::Services{&dialogs, &status, &clock});
      keld::Com_Ini(office);
      keld::office::배합전송(office, [&](int set, int write) {
        if (set == 1 && write == kill_at) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    const bool killed = WIFSIGNALED(st);
    if (killed) kills_seen.insert(kill_at);
    const int pending = killed && kill_at >= 0 ? 1 : 0;

    auto plant = plant_station();
    // By turns the plant's start or the office's start comes first, or the plant's issue.
    if (send % 3 == 1) {
      EXPECT_EQ(keld::records::complete_plant_set_sends(*plant, f.plant), pending);
    } else if (send % 3 == 2) {
      EXPECT_EQ(keld::office::complete_mix_sends(f.station()), pending);
    }
    // The plant issues a ticket of the new design.
    xbase::Table& y = plant->areas.at(keld::area::kSchedule);
    y.go(1);
    y.replace(xbase::Assignments{
        {"BCODE", std::to_string(code(send, kDesigns) / 1000) + "-00" + std::to_string(kDesigns)},
        {"YE", 9999}});
    keld::plantlink::write_slot(*plant, 1, 1,
                                {{"CODE", 1},
                                 {"CNO", std::string("1001")},
                                 {"S_LUBE", 1},
                                 {"BNO", std::string("1")},
                                 {"SJ1_PRT", false}});
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    ASSERT_EQ(keld::plantlink::issue_ticket(*plant, 1, 1, opt),
              keld::plantlink::IssueOutcome::Issued);
    xbase::Table& log = plant->areas.at(keld::area::kMixLog);
    log.go_bottom();
    EXPECT_EQ(log.integer("CODE"), code(send, kDesigns));
    plant.reset();

    std::string live;
    for (int i = 1; i <= kDesigns; ++i) live += std::to_string(code(send, i)) + ",";
    const std::string c = SendFixture::codes(plant_set);
    EXPECT_EQ(c.substr(0, c.find('|')), "live:" + live);
    xbase::Session s;
    EXPECT_LE(xbase::Table::open(s, plant_set.string()).reccount(), 2u * kDesigns);
    for (const auto& e : fs::directory_iterator(f.plant / "imsi")) {
      EXPECT_EQ(e.path().filename().string().rfind("MIXSEND", 0), std::string::npos)
          << e.path().filename();
    }
  }
  // Every write of a send was a kill point at least once.
  EXPECT_EQ(kills_seen, (std::set<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace

namespace {

// A plant set of another structure gets the fields both sets have with the same name, type,
// length and decimals; one of another type or other decimals stays blank rather than take the
// office's bytes, which would read as another value there.
TEST(MixSend, AFieldIsCopiedOnlyIntoAFieldOfTheSameTypeAndDecimals) {
  SendFixture f;
  const auto make = [](const fs::path& file, const xbase::Structure& fields) {
    xbase::Table::create(file.string(), fields);
  };
  make(f.office / "mdbf" / "mdesign1.dbf",
       {xbase::N("CODE", 4), xbase::N("WATER", 6, 2), xbase::C("TAG", 6), xbase::N("SAND", 6, 1)});
  make(f.plant / "mdbf" / "mdesign1.dbf",
       {xbase::N("CODE", 4), xbase::N("WATER", 6, 1), xbase::N("TAG", 6), xbase::N("SAND", 6, 1)});
  {
    xbase::Session s;
    xbase::Table t = xbase::Table::open(s, (f.office / "mdbf" / "mdesign1.dbf").string());
    t.append({{"CODE", 1001},
              {"WATER", *xbase::Decimal::parse("12.34")},
              {"TAG", "123"},
              {"SAND", *xbase::Decimal::parse("5.5")}});
  }
  EXPECT_EQ(keld::office::배합전송(f.station()), 9) << f.dialogs.shown.join("\n").toStdString();
  xbase::Session s;
  xbase::Table t = xbase::Table::open(s, (f.plant / "mdbf" / "mdesign1.dbf").string());
  ASSERT_EQ(t.reccount(), 1u);
  t.go(1);
  EXPECT_EQ(t.integer("CODE"), 1001);
  EXPECT_EQ(t.num("SAND").to_string(1), "5.5");
  EXPECT_EQ(t.text("WATER"), std::string(6, ' '));  // 12.34 has no place with one decimal
  EXPECT_EQ(t.text("TAG"), std::string(6, ' '));    // a text is no number
}

}  // namespace
