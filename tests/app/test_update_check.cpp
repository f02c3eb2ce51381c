// The update check against a small HTTP server on the loopback address, with a stub updater that
// records the arguments it was started with.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/update_check.h"
#include "core/services.h"

namespace keld {
namespace {

namespace fs = std::filesystem;

// Qt allows one application object per process, so one that another test made is reused. The
// static locals keep argc and argv alive, because the application goes on referring to them.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  // a is null when an application already existed at the first call.
  return a ? *a : *QCoreApplication::instance();
}

// Serves fixed bodies by path; everything else is 404.
class TinyHttp : public QTcpServer {
 public:
  // Keyed by the path as requested, leading slash included, such as "/v/version.txt".
  std::map<QString, QByteArray> files;
  // Also counts requests answered with 404, so tests can prove whether the server was asked at
  // all.
  int requests = 0;
  TinyHttp() {
    // The server has no thread of its own: it answers only while the code under test lets the
    // event loop run.
    connect(this, &QTcpServer::newConnection, this, [this] {
      // Several connections may be waiting by the time the signal is handled, so all of them are
      // taken.
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray req = s->readAll();
          ++requests;
          // "GET /v/version.txt HTTP/1.1" split at the blanks has the path as item 1. A missing
          // item gives an empty path, which ends in the 404 branch.
          const QString path = QString::fromLatin1(req.split(' ').value(1));
          auto it = files.find(path);
          QByteArray resp;
          if (it == files.end()) {
            resp = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          } else {
            resp = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(it->second.size()) +
                   "\r\nConnection: close\r\n\r\n" + it->second;
          }
          s->write(resp);
          // Closes only after the bytes still waiting have been written, so the answer is not cut
          // off.
          s->disconnectFromHost();
        });
        // Deletion is put off to the event loop because the socket is still sending its signal
        // here.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // Port 0 lets the system pick a free port; url asks for the number it got.
    listen(QHostAddress::LocalHost, 0);
  }
  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
};

// Stands still at the day the tests expect in LastVersionCheck, 2026.12.26.
struct FixedClock : Clock {
  QDateTime now() const override { return QDateTime(QDate(2026, 12, 26), QTime(8, 0)); }
};

// The application object must exist before the server's socket is made.
struct AppFirst {
  AppFirst() { app(); }
};

// AppFirst is a base because bases are constructed before members, and http is a member that needs
// the application. Tests call publish for the server's side and stored for the station's side,
// then run the check with env.
struct UpdateFixture : ::testing::Test, AppFirst {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  FixedClock clock;
  TinyHttp http;
  fs::path wf() const { return fs::path(dir.path().toStdString()); }
  fs::path ini() const { return wf() / "SampleApp.ini"; }

  // A stub updater: a shell script that writes its arguments, one a line, beside itself.
  QByteArray stub() const {
    // The quotes around $@ keep an argument with blanks whole, so the one holding the program,
    // /auto and the folder still fills a single line.
    return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
           QByteArray(dir.path().toUtf8()) + "/updater-ran\"\n";
  }
  // Puts the version file and the program it names on the server. With sha empty the true hash is
  // published; a given sha lets a test announce one that does not match.
  void publish(const QString& version, const QByteArray& file, const QString& sha = {}) {
    const QString hash =
        sha.isEmpty() ? QString::fromLatin1(
                            QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex())
                      : sha;
    http.files["/v/version.txt"] =
        ("version=" + version + "\nfile=rvema-new.bin\nsha256=" + hash + "\n").toUtf8();
    http.files["/v/rvema-new.bin"] = file;
  }
  void stored(const QString& version) {
    // Opening the stream truncates the file, so a LastVersionCheck from an earlier round is gone.
    // The unnamed stream closes at the end of the statement, before the code under test reads the
    // file.
    std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl="
                         << http.url("/v/version.txt").toStdString()
                         << "\r\nVersion=" << version.toStdString() << "\r\n";
  }
  UpdateEnv env() { return UpdateEnv{wf(), dialogs, clock, {}, {}, 5000}; }
  // The updater runs as a process of its own, so its file is waited for, up to five seconds. An
  // empty list means that it never appeared.
  QStringList updater_ran() {
    QElapsedTimer t;
    t.start();
    const QString f = dir.filePath("updater-ran");
    while (!QFile::exists(f) && t.elapsed() < 5000) QThread::msleep(20);
    // The shell creates the file before the loop writes into it; the pause lets the lines arrive.
    QThread::msleep(50);
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The last newline leaves an empty item behind the split.
    lines.removeAll("");
    return lines;
  }
};

TEST(ProfileStrings, KeysAreReadAndWrittenInPlace) {
  QTemporaryDir dir;
  const fs::path f = fs::path(dir.path().toStdString()) / "a.ini";
  EXPECT_EQ(read_profile_string(f, "Main", "Version"), "");  // no file: empty
  // Version stands in two sections, so reading or writing the wrong one would show.
  std::ofstream(f) << "; kept\r\n[Other]\r\nVersion=9\r\n[Main]\r\nVersion = 1.25\r\nX=1\r\n";
  // Section and key match without regard to case, and the blanks around the equals sign are not
  // part of the value.
  EXPECT_EQ(read_profile_string(f, "main", "version"), "1.25");
  // The three writes cover a replaced line, a key added at the end of its section and a section
  // that did not exist.
  write_profile_string(f, "Main", "Version", "1.30");
  write_profile_string(f, "Main", "LastVersionCheck", "2026.12.26");
  write_profile_string(f, "New", "K", "v");
  std::ifstream in(f);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "; kept\r\n[Other]\r\nVersion=9\r\n[Main]\r\nVersion=1.30\r\nX=1\r\n"
            "LastVersionCheck=2026.12.26\r\n[New]\r\nK=v\r\n");
}

TEST(ProfileStrings, VersionMask) {
  EXPECT_EQ(version_text("1.3"), "1.30");
  // The third decimal is rounded, not cut: 12.345 gives 12.35.
  EXPECT_EQ(version_text("12.345"), "12.35");
  EXPECT_EQ(version_text("0"), "0.00");
}

TEST_F(UpdateFixture, NothingPublishedOrTheSameVersionShowsNothing) {
  // "0" stands for nothing published, and 1.250 is the stored 1.25 written with another digit.
  for (const char* published : {"0", "1.25", "1.250"}) {
    dialogs.shown.clear();
    publish(published, stub());
    stored("1.25");
    // The counter runs on over the rounds, so each round compares with its own start. Exactly one
    // more request also shows that the program was not fetched.
    const int before = http.requests;
    UpdateEnv e = env();
    checkfornewversion(e);
    EXPECT_EQ(http.requests, before + 1) << published;  // the version file was really read
    EXPECT_TRUE(dialogs.shown.isEmpty()) << published;
    EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "1.25");
    EXPECT_EQ(read_profile_string(ini(), "Main", "LastVersionCheck"), "2026.12.26");
  }
  EXPECT_FALSE(fs::exists(wf() / "update"));
}

TEST_F(UpdateFixture, ANewerVersionIsStoredDownloadedVerifiedAndHandedOver) {
  publish("1.3", stub());
  stored("1.25");
  UpdateEnv e = env();
  checkfornewversion(e);
  // Published as 1.3, stored with two decimals.
  EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "1.30");
  ASSERT_FALSE(dialogs.shown.isEmpty());
  EXPECT_EQ(dialogs.shown.front(), "|프로그램 업데이트 버젼이 있읍니다!!");
  const QStringList args = updater_ran();
  ASSERT_EQ(args.size(), 3);
  EXPECT_EQ(args[0], "rvema.EXE");
  EXPECT_EQ(args[1], QString::fromStdString((wf() / "wrvema.EXE").string()) + " /auto " +
                         QString::fromStdString(wf().string()));
  EXPECT_EQ(args[2], "rvema");
  EXPECT_TRUE(fs::exists(wf() / "update" / "rvema-new.bin"));
}

TEST_F(UpdateFixture, AWrongHashOrAFailedDownloadRunsNothing) {
  // Round 0 serves the program with a hash that does not match; round 1 removes it, so the
  // download gets a 404.
  for (int failed_download : {0, 1}) {
    dialogs.shown.clear();
    // Has the length of a real SHA-256 in hex, so it fails by its value and not by its form.
    publish("2.0", stub(), QString(64, 'a'));
    if (failed_download) http.files.erase("/v/rvema-new.bin");
    stored("1.25");
    UpdateEnv e = env();
    checkfornewversion(e);
    EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "2.00");  // stored before
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].startsWith("Download Error|")) << dialogs.shown[1].toStdString();
    // Gives an updater started by mistake the time to leave its file; without the wait its absence
    // would prove little.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(dir.filePath("updater-ran")));
    EXPECT_FALSE(fs::exists(wf() / "update" / "rvema-new.bin"));
  }
}

TEST_F(UpdateFixture, NotesAreShownLiterallyOnceThenErased) {
  // With nothing published no update message is shown, so the notes are the only dialog.
  publish("0", stub());
  stored("1.25");
  std::ofstream(wf() / "update.dat") << "<b>x</b>";
  UpdateEnv e = env();
  sampleappmain(e);
  EXPECT_EQ(dialogs.shown, (QStringList{"별솔셈틀|<b>x</b>\r"}));
  EXPECT_FALSE(fs::exists(wf() / "update.dat"));
  // The file is gone after the first run, so the count stays at 1.
  sampleappmain(e);
  EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(UpdateFixture, NoSettingsFileOrAServerThatIsDownIsQuiet) {
  UpdateEnv e = env();
  sampleappmain(e);  // no SampleApp.ini
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(http.requests, 0);
  // Names a port other than the one of this test's server; the failed request must end without a
  // dialog.
  std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl=http://127.0.0.1:9/none\r\n";
  sampleappmain(e);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
}  // namespace keld
