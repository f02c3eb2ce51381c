// tarvo's command line as the plant's IT person uses it, run as a process: the commands that make
// a plant or an office folder never make one over another, --help names every option, --version
// answers, the station's name comes from the command line, and a folder whose path holds Hangul
// and blanks is made like any other.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "core/paths.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  QString out, err;
};

Outcome tarvo(const QStringList& args) {
  QProcess p;
  p.setProgram(QString(KELD_BINARY_DIR) + "/src/tarvo");
  p.setArguments(args);
  p.start();
  Outcome r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string field(const fs::path& plant, const char* stored, const char* name, int recno = 1) {
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, keld::Paths(plant).resolve_table(stored).string());
  t.go(std::uint32_t(recno));
  return xbase::utf8(xbase::trim(t.text(name)));
}

int rows(const fs::path& plant, const char* stored) {
  xbase::Session session;
  return int(
      xbase::Table::open(session, keld::Paths(plant).resolve_table(stored).string()).reccount());
}

class CommandLine : public ::testing::Test {
 protected:
  keldtest::TempFolder tmp;
};

TEST_F(CommandLine, AFolderThatHoldsAPlantIsNeverMadeAgain) {
  const fs::path plant = tmp.path() / "plant";
  ASSERT_EQ(tarvo({"--init-plant", q(plant), "--demo"}).code, 0);
  const int customers = rows(plant, "MADBF\\GER");
  ASSERT_GT(customers, 0);
  // The IT person's own settings and the server's rows since.
  const std::string ini = keldtest::read_bytes(plant / "keld.ini") + "\n[print]\npdf_folder=/x\n";
  keldtest::write_bytes(plant / "keld.ini", ini);
  const std::string server = keldtest::read_bytes(plant / "server" / "keld1.db");

  for (const QStringList& again :
       {QStringList{"--init-plant", q(plant)}, QStringList{"--init-plant", q(plant), "--demo"},
        QStringList{"--init-office", q(plant), "--plant", q(plant)}}) {
    const Outcome r = tarvo(again);
    EXPECT_EQ(r.code, 1) << again.join(' ').toStdString();
    for (const char* named : {"config.kel", "keld.ini", "madbf"}) {
      EXPECT_TRUE(r.err.contains(named)) << named << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("이미 출하 자료가 있어"))) << r.err.toStdString();
  }
  EXPECT_EQ(rows(plant, "MADBF\\GER"), customers);
  EXPECT_EQ(keldtest::read_bytes(plant / "keld.ini"), ini);
  EXPECT_EQ(keldtest::read_bytes(plant / "server" / "keld1.db"), server);

  // An office folder is not made again either; a fresh one beside it is.
  const fs::path office = tmp.path() / "office";
  ASSERT_EQ(tarvo({"--init-office", q(office), "--plant", q(plant)}).code, 0);
  const std::string kel = keldtest::read_bytes(office / "config.kel");
  const Outcome r = tarvo({"--init-office", q(office), "--plant", q(plant)});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("config.kel")) << r.err.toStdString();
  EXPECT_EQ(keldtest::read_bytes(office / "config.kel"), kel);
  // An empty folder made beforehand is no plant.
  fs::create_directories(tmp.path() / "empty");
  EXPECT_EQ(tarvo({"--init-plant", q(tmp.path() / "empty")}).code, 0);
}

TEST_F(CommandLine, HelpNamesEveryOptionAndVersionAnswers) {
  const Outcome help = tarvo({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* option :
       {"--plant", "--init-plant", "--init-office", "--demo", "--name", "--help", "--version"}) {
    EXPECT_TRUE(help.out.contains(option)) << option;
  }
  EXPECT_TRUE(help.out.contains(QString::fromUtf8("사용법"))) << help.out.toStdString();
  for (const char* v : {"--version", "-V"}) {
    const Outcome version = tarvo({v});
    EXPECT_EQ(version.code, 0) << v;
    EXPECT_TRUE(version.out.startsWith("tarvo ")) << version.out.toStdString();
    EXPECT_TRUE(version.out.trimmed().endsWith("1.0")) << version.out.toStdString();
  }
  struct Bad {
    QStringList args;
    const char* said;
  } bad[] = {
      {{"--bogus"}, "bogus"},
      {{"--init-office", q(tmp.path() / "o")}, "--plant PLANTDIR"},
      {{"--plant", q(tmp.path()), "--demo"}, "--init-plant"},
      {{"stray"}, "stray"},
  };
  for (const Bad& b : bad) {
    const Outcome r = tarvo(b.args);
    EXPECT_EQ(r.code, 2) << b.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(b.said)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--help")) << r.err.toStdString();
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "o"));
}

TEST_F(CommandLine, TheStationsNameComesFromTheCommandLineOrStaysBlank) {
  const fs::path named = tmp.path() / "named";
  const Outcome a =
      tarvo({"--init-plant", q(named), "--name", QString::fromUtf8("대한레미콘 출하실")});
  ASSERT_EQ(a.code, 0) << a.err.toStdString();
  EXPECT_EQ(field(named, "madbf\\etc.dbf", "NAME_TEL"), "대한레미콘 출하실");
  EXPECT_FALSE(a.out.contains("NAME_TEL"));

  const fs::path blank = tmp.path() / "blank";
  const Outcome b = tarvo({"--init-plant", q(blank)});
  ASSERT_EQ(b.code, 0) << b.err.toStdString();
  EXPECT_EQ(field(blank, "madbf\\etc.dbf", "NAME_TEL"), "");
  EXPECT_TRUE(b.out.contains("NAME_TEL")) << b.out.toStdString();  // where to set it

  // The demo keeps its demo station; a name that does not fit is refused before anything is made.
  ASSERT_EQ(tarvo({"--init-plant", q(tmp.path() / "demo"), "--demo"}).code, 0);
  EXPECT_FALSE(field(tmp.path() / "demo", "madbf\\etc.dbf", "NAME_TEL").empty());
  const Outcome c = tarvo({"--init-plant", q(tmp.path() / "long"), "--name", QString(41, 'x')});
  EXPECT_EQ(c.code, 2);
  EXPECT_FALSE(fs::exists(tmp.path() / "long"));
}

TEST_F(CommandLine, APlantFolderWithHangulAndBlanksGetsItsEmbeddedServer) {
  const fs::path plant = tmp.path() / "출하 자료" / "공장 1";
  const Outcome r = tarvo({"--init-plant", q(plant), "--demo"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  for (const char* db : {"keld1.db", "keld2.db"}) {
    const fs::path file = plant / "server" / db;
    ASSERT_TRUE(fs::exists(file)) << db;
    // The upload's tables are in the plant's own files (SQLite keeps their schema as text).
    EXPECT_NE(keldtest::read_bytes(file).find("CREATE TABLE"), std::string::npos) << db;
    EXPECT_NE(keldtest::read_bytes(file).find("songjang"), std::string::npos) << db;
  }
  // Nothing landed beside the folder under a cut name.
  int beside = 0;
  for (const auto& e : fs::directory_iterator(tmp.path())) beside += e.is_regular_file();
  EXPECT_EQ(beside, 0);
}

}  // namespace

namespace {

// cmake --install puts the program where a desktop finds it, with an entry that starts it in the
// installation's plant folder.
TEST(Install, TheProgramItsSimulatorScriptsAndDesktopEntryGoInPlace) {
  keldtest::TempFolder prefix;
  QProcess cmake;
  cmake.start("cmake", {"--install", KELD_BINARY_DIR, "--prefix", q(prefix.path())});
  ASSERT_TRUE(cmake.waitForFinished(120000));
  ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
  for (const char* file :
       {"bin/tarvo", "bin/panelsim", "share/applications/tarvo.desktop",
        "share/keld/sql/server_postgresql.sql", "share/keld/sql/server_mssql.sql"}) {
    EXPECT_TRUE(fs::exists(prefix.path() / file)) << file;
  }
  QProcess installed;
  installed.start(q(prefix.path() / "bin/tarvo"), {"--version"});
  ASSERT_TRUE(installed.waitForFinished(30000));
  EXPECT_EQ(installed.exitCode(), 0);
  EXPECT_TRUE(installed.readAllStandardOutput().startsWith("tarvo "));
  const std::string entry =
      keldtest::read_bytes(prefix.path() / "share/applications/tarvo.desktop");
  EXPECT_NE(entry.find("[Desktop Entry]"), std::string::npos);
  EXPECT_NE(entry.find("\nExec="), std::string::npos);
  EXPECT_NE(entry.find("tarvo --plant "), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath="), std::string::npos) << entry;
}

}  // namespace

namespace {

// The keld.ini of a new plant explains itself and has every group an installation may need; the
// program reads it back as the embedded server's settings.
TEST(NewPlantSettings, KeldIniHasItsGroupsAndCommentsAndReadsBack) {
  keldtest::TempFolder tmp;
  const fs::path plant = tmp.path() / "plant";
  ASSERT_EQ(tarvo({"--init-plant", q(plant)}).code, 0);
  const std::string ini = keldtest::read_bytes(plant / "keld.ini");
  for (const char* group : {"[server]", "[drives]", "[serial]", "[print]"}) {
    EXPECT_NE(ini.find(std::string("\n") + group + "\n"), std::string::npos) << group;
  }
  EXPECT_NE(ini.find(";COM1=/dev/ttyUSB0"), std::string::npos) << "an example, commented out";
  EXPECT_NE(ini.find("database1=server/keld1.db"), std::string::npos);
  EXPECT_NE(ini.find("; 출하 데이터베이스 1"), std::string::npos) << "the key explained";
  EXPECT_EQ(fs::status(plant / "keld.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A station starts on it: the embedded server is where the comments say.
  EXPECT_TRUE(fs::exists(plant / "server" / "keld1.db"));
}

// A malformed keld.ini line stops a real start before anything runs, naming the file and the
// line (on the terminal before the box, which waits for the clerk).
TEST(NewPlantSettings, AMalformedKeldIniLineStopsTheStartNamingFileAndLine) {
  keldtest::TempFolder tmp;
  const fs::path plant = tmp.path() / "plant";
  ASSERT_EQ(tarvo({"--init-plant", q(plant)}).code, 0);
  std::string ini = keldtest::read_bytes(plant / "keld.ini");
  const std::size_t at = ini.find("\n[print]");
  ASSERT_NE(at, std::string::npos);
  ini.insert(at + 1, "this line is neither\n");
  keldtest::write_bytes(plant / "keld.ini", ini);
  int line = 1;
  for (std::size_t i = 0; i <= at; ++i) line += ini[i] == '\n';

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QString(KELD_BINARY_DIR) + "/src/tarvo", {"--plant", q(plant)});
  // Other lines may come first (the toolkit's own warnings): wait for the line naming the file,
  // or for the program's end.
  const QString named = QString::fromUtf8("%1번째 줄").arg(line);
  QString err;
  for (int i = 0; i < 300 && !err.contains(named); ++i) {
    if (p.state() == QProcess::NotRunning) {
      err += QString::fromUtf8(p.readAllStandardError());
      break;
    }
    p.waitForReadyRead(100);
    err += QString::fromUtf8(p.readAllStandardError());
  }
  p.kill();
  p.waitForFinished(5000);
  EXPECT_TRUE(err.contains("keld.ini")) << err.toStdString();
  EXPECT_TRUE(err.contains(named)) << err.toStdString();
  EXPECT_TRUE(err.contains("this line is neither")) << err.toStdString();
  EXPECT_FALSE(fs::exists(plant / "KELD.$$$")) << "the start stopped before the marker";
}

}  // namespace
