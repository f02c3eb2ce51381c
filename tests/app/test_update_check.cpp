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
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/update_check.h"
#include "core/services.h"

namespace keld {
namespace {

namespace fs = std::filesystem;

// Gives the tests the process's one Qt application, made on the first call or taken over if
// another test made it. In the second case `a` is null and instance() is returned.
QCoreApplication& app() {
  // QCoreApplication keeps references to argc and argv, so they are static and outlive the call.
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return a ? *a : *QCoreApplication::instance();
}

// Serves fixed bodies by path; everything else is 404.
class TinyHttp : public QTcpServer {
 public:
  // Keyed by the path as it stands in the request line, with the leading slash.
  std::map<QString, QByteArray> files;
  int requests = 0;
  TinyHttp() {
    // The server lives in the test's own thread, so these handlers run only while that thread
    // processes Qt events, which happens inside the check as it waits for its reply.
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray req = s->readAll();
          ++requests;
          // "GET /v/version.txt HTTP/1.1" split at spaces has the path at index 1. A line without
          // a space gives an empty path, and so a 404.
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
          // Closes only after the bytes queued by write() have gone out, so the reply is not cut
          // short.
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // Port 0 lets the system pick a free one; url() asks for it afterwards.
    listen(QHostAddress::LocalHost, 0);
  }
  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
};

// A server in threads of its own that misbehaves on purpose, by path:
//   /stream  200 without a length, then bytes for ever
//   /lie     "Content-Length: 1000", ten bytes, then nothing for ever
//   /huge    announces 10 GB, then bytes for ever
//   /drip    200, then one byte every 300 ms for ever
//   /hang    reads the request and never answers
// and serves `files` (set before the check) under their paths. It counts what it sent.
class HostileHttp {
 public:
  // Read by the peer threads without a lock, so it must not change once a request can arrive.
  std::map<std::string, std::string> files;
  // Atomic because the peer threads add to it while the test reads it.
  std::atomic<long long> sent{0};

  // Listens on a port the kernel picks (sin_port stays 0) and reads the number back for url(). The
  // accept thread starts last, when the socket and port are ready.
  HostileHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { accept_loop(); });
  }
  // The order matters: stop_ ends the loops, and joining the accept thread first means no peer can
  // be added while the peers are joined. The listening socket is closed when no thread uses it any
  // more.
  ~HostileHttp() {
    stop_ = true;
    accept_.join();
    std::lock_guard lock(mutex_);
    for (std::thread& t : peers_) t.join();
    ::close(fd_);
  }
  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 50 ms at a time, so that stop_ is seen soon even when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lock(mutex_);
      peers_.emplace_back([this, c] { serve(c); });
    }
  }
  // True only when all bytes went out and the server is not stopping; false is the callers' sign
  // to end their endless loops.
  bool send_all(int c, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
      pollfd p{c, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // MSG_NOSIGNAL: a client that gives up closes its end, and without the flag the SIGPIPE
      // would kill the test program instead of making send() fail.
      const ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += std::size_t(n);
      // Counts what the kernel took, not what the client read, so the socket buffers are included
      // in the tests' limits.
      sent += n;
    }
    return !stop_;
  }
  void serve(int c) {
    std::string req;
    char buf[4096];
    // Collects the request up to the blank line that ends its headers, as it may come in pieces.
    while (req.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, std::size_t(n));
    }
    const std::size_t sp = req.find(' ');
    // The text between the first two spaces: in "GET /lie HTTP/1.1" they are at 3 and 8, so 4
    // characters from 4, "/lie". An empty request gives an empty path: sp + 1 wraps round to 0.
    const std::string path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
    const std::string chunk(64 * 1024, 'x');
    if (path == "/lie") {
      // The ten bytes look like the start of a newer version, so a client that used the cut-off
      // reply would take it for an update.
      send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nversion=9.");
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (path == "/stream" || path == "/huge") {
      // With the length a client can refuse from the header alone; without it, it has to count the
      // bytes as they come.
      const std::string length = path == "/huge" ? "Content-Length: 10000000000\r\n" : "";
      if (send_all(c, "HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n")) {
        while (send_all(c, chunk)) {
        }
      }
    } else if (path == "/drip") {
      if (send_all(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
        while (!stop_ && send_all(c, "x")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    } else if (path == "/hang") {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (auto it = files.find(path); it != files.end()) {
      send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                      "\r\nConnection: close\r\n\r\n" + it->second);
    } else {
      send_all(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_;
  // Guards peers_, which the accept thread fills and the destructor empties of running threads.
  std::mutex mutex_;
  std::vector<std::thread> peers_;
};

// The highest resident size the process has had so far, in kilobytes on Linux. It never falls, so
// a difference of two readings shows only growth beyond the earlier peak.
long peak_rss_kb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Fixes the day, so the tests can expect "2026.12.26" as LastVersionCheck.
struct FixedClock : Clock {
  QDateTime now() const override { return QDateTime(QDate(2026, 12, 26), QTime(8, 0)); }
};

// The application object must exist before the server's socket is made.
struct AppFirst {
  AppFirst() { app(); }
};

// Base classes are built before members, so AppFirst has made the application by the time `http`
// opens its socket. Each test gets its own folder, server and recorded dialogs.
struct UpdateFixture : ::testing::Test, AppFirst {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  MemoryStatusLine status;
  FixedClock clock;
  TinyHttp http;
  fs::path wf() const { return fs::path(dir.path().toStdString()); }
  fs::path ini() const { return wf() / "SampleApp.ini"; }

  // A stub updater: a shell script that writes its arguments, one a line, beside itself.
  QByteArray stub() const {
    // "$@" in quotes keeps an argument with spaces in it on one line, so the number of lines is
    // the number of arguments.
    return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
           QByteArray(dir.path().toUtf8()) + "/updater-ran\"\n";
  }
  // Puts up the version file and the update it names. Without `sha` the true SHA-256 of the file
  // is announced; a given one is announced as it is, to make a mismatch.
  void publish(const QString& version, const QByteArray& file, const QString& sha = {}) {
    const QString hash =
        sha.isEmpty() ? QString::fromLatin1(
                            QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex())
                      : sha;
    http.files["/v/version.txt"] =
        ("version=" + version + "\nfile=rvema-new.bin\nsha256=" + hash + "\n").toUtf8();
    http.files["/v/rvema-new.bin"] = file;
  }
  // Writes the settings afresh, pointing at the test server. The temporary stream closes at the
  // end of the statement, so the file is complete before a check reads it.
  void stored(const QString& version) {
    std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl="
                         << http.url("/v/version.txt").toStdString()
                         << "\r\nVersion=" << version.toStdString() << "\r\n";
  }
  UpdateEnv env() { return UpdateEnv{wf(), dialogs, clock, &status, {}}; }
  // Waits up to 5 s for the stub's record, since the updater is a process of its own, and returns
  // its arguments. An empty list means it did not run.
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
    // Drops the empty piece after the last newline; an empty argument would be dropped too.
    lines.removeAll("");
    return lines;
  }
};

TEST(ProfileStrings, KeysAreReadAndWrittenInPlace) {
  QTemporaryDir dir;
  const fs::path f = fs::path(dir.path().toStdString()) / "a.ini";
  EXPECT_EQ(read_profile_string(f, "Main", "Version"), "");  // no file: empty
  // "Version" is in two sections, so a search that ignored the section would find the 9. The
  // comment line and X=1 must come through the writes untouched.
  std::ofstream(f) << "; kept\r\n[Other]\r\nVersion=9\r\n[Main]\r\nVersion = 1.25\r\nX=1\r\n";
  // Section and key match without regard to case, and the spaces around "=" are not part of the
  // value.
  EXPECT_EQ(read_profile_string(f, "main", "version"), "1.25");
  write_profile_string(f, "Main", "Version", "1.30");
  // A missing key goes to the end of its section, and a missing section, as below, to the end of
  // the file.
  write_profile_string(f, "Main", "LastVersionCheck", "2026.12.26");
  write_profile_string(f, "New", "K", "v");
  std::ifstream in(f);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "; kept\r\n[Other]\r\nVersion=9\r\n[Main]\r\nVersion=1.30\r\nX=1\r\n"
            "LastVersionCheck=2026.12.26\r\n[New]\r\nK=v\r\n");
}

TEST(ProfileStrings, VersionMask) {
  // Two decimals, filled up or rounded.
  EXPECT_EQ(version_text("1.3"), "1.30");
  EXPECT_EQ(version_text("12.345"), "12.35");
  EXPECT_EQ(version_text("0"), "0.00");
}

TEST_F(UpdateFixture, NothingPublishedOrTheSameVersionShowsNothing) {
  // "0" means nothing is published; "1.250" is the same number as the stored 1.25 although the
  // text differs.
  for (const char* published : {"0", "1.25", "1.250"}) {
    dialogs.shown.clear();
    publish(published, stub());
    stored("1.25");
    // The count runs on through the three rounds, so each compares with its own start. One more
    // request also means that no download followed.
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
  // The published file is the stub itself and is put nowhere else, so its record proves that the
  // downloaded file was the one run.
  publish("1.3", stub());
  stored("1.25");
  UpdateEnv e = env();
  checkfornewversion(e);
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
  // Round 0 serves the file with a hash that does not fit; round 1 has the right path answer 404.
  for (int failed_download : {0, 1}) {
    dialogs.shown.clear();
    publish("2.0", stub(), QString(64, 'a'));
    if (failed_download) http.files.erase("/v/rvema-new.bin");
    stored("1.25");
    UpdateEnv e = env();
    checkfornewversion(e);
    EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "2.00");  // stored before
    // The notice of a new version, then the error.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].startsWith("Download Error|")) << dialogs.shown[1].toStdString();
    // An updater started by mistake would need a moment to leave its record, so its absence is
    // checked after a pause.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(dir.filePath("updater-ran")));
    EXPECT_FALSE(fs::exists(wf() / "update" / "rvema-new.bin"));
  }
}

TEST_F(UpdateFixture, NotesAreShownLiterallyOnceThenErased) {
  // Version "0" raises no box of its own, so the notes are the only one to expect.
  publish("0", stub());
  stored("1.25");
  // Tags, to show that the notes are not rendered as rich text.
  std::ofstream(wf() / "update.dat") << "<b>x</b>";
  UpdateEnv e = env();
  sampleappmain(e);
  EXPECT_EQ(dialogs.shown, (QStringList{"별솔셈틀|<b>x</b>\r"}));
  EXPECT_FALSE(fs::exists(wf() / "update.dat"));
  sampleappmain(e);
  EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(UpdateFixture, NoSettingsFileOrAServerThatIsDownIsQuiet) {
  UpdateEnv e = env();
  sampleappmain(e);  // no SampleApp.ini
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(http.requests, 0);
  std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl=http://127.0.0.1:9/none\r\n";
  sampleappmain(e);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// What a hostile server does to the check: it neither holds the start nor fills the memory, and
// the message line says the check was given up.
TEST_F(UpdateFixture, AVersionReplyThatNeverEndsOrDripsIsGivenUpSoon) {
  // /drip is the case a limit on silence would miss: a byte every 300 ms keeps the line busy, so
  // the whole check needs a limit as well.
  for (const char* path : {"/stream", "/lie", "/huge", "/drip", "/hang"}) {
    SCOPED_TRACE(path);
    dialogs.shown.clear();
    status.text8_.clear();
    // A new server for each path, so that `sent` starts at 0; its threads are joined before the
    // next round.
    HostileHttp hostile;
    std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl=" << hostile.url(path).toStdString()
                         << "\r\nVersion=1.25\r\n";
    UpdateEnv e = env();
    e.check_ms = 1500;
    const long rss = peak_rss_kb();
    QElapsedTimer t;
    t.start();
    checkfornewversion(e);
    // Well above the 1.5 s allowed, to leave room for a slow machine, yet far from hanging.
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_LT(hostile.sent.load(), 32LL * 1024 * 1024);  // the loopback's buffers at most
    EXPECT_LT(peak_rss_kb() - rss, 100L * 1024);
    EXPECT_TRUE(status.text8_.startsWith("업데이트 확인을 그만두었습니다: ")) << status.text8_.toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // For /lie this also shows that the cut-off "version=9." was not taken.
    EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "1.25");
  }
}

TEST_F(UpdateFixture, AnUpdateThatNeverEndsDripsOrLiesIsGivenUpAndNothingRuns) {
  for (const char* path : {"/stream", "/lie", "/huge", "/drip", "/hang"}) {
    SCOPED_TRACE(path);
    dialogs.shown.clear();
    HostileHttp hostile;
    // The version reply is sound here and announces a newer version, so the check goes on to the
    // download, and that is what misbehaves.
    hostile.files["/v/version.txt"] =
        "version=2.0\nfile=" + std::string(path) + "\nsha256=" + std::string(64, 'a') + "\n";
    std::ofstream(ini()) << "[Main]\r\nVersionUpdateUrl="
                         << hostile.url("/v/version.txt").toStdString() << "\r\nVersion=1.25\r\n";
    UpdateEnv e = env();
    // The limits cover different paths: 1 s of silence ends /lie and /hang, 4 MiB stops /stream
    // and /huge, and /drip, never silent for a second, runs into the 3 s for the whole download.
    e.download_ms = 3000;
    e.idle_ms = 1000;
    e.max_update_bytes = 4 * 1024 * 1024;
    const long rss = peak_rss_kb();
    QElapsedTimer t;
    t.start();
    checkfornewversion(e);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_LT(hostile.sent.load(), 64LL * 1024 * 1024);
    EXPECT_LT(peak_rss_kb() - rss, 100L * 1024);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].startsWith("Download Error|다운로드를 그만두었습니다: "))
        << dialogs.shown[1].toStdString();
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(dir.filePath("updater-ran")));
    // Neither the update nor a temporary file of it stays behind.
    EXPECT_TRUE(fs::is_empty(wf() / "update"));
  }
}

// The mask 99.99 holds what SampleApp.ini keeps: a version it cannot hold would be stored as
// asterisks and fetched again at every start, and a version not above zero is no update.
TEST_F(UpdateFixture, AVersionTheMaskCannotHoldOrNotAboveZeroIsRefused) {
  EXPECT_EQ(accepted_version("99.99"), "99.99");
  EXPECT_EQ(accepted_version("1.3"), "1.30");
  // 99.999 and 0.001 are refused for what the mask makes of them: rounded to two decimals they are
  // 100.00, too wide, and 0.00, not above zero.
  for (const char* published : {"100", "150.5", "99.999", "-1", "-0.5", "0.001", "1e3"}) {
    SCOPED_TRACE(published);
    EXPECT_EQ(accepted_version(published), "");
    dialogs.shown.clear();
    status.text8_.clear();
    publish(published, stub());
    stored("1.25");
    UpdateEnv e = env();
    checkfornewversion(e);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(read_profile_string(ini(), "Main", "Version"), "1.25");
    EXPECT_FALSE(fs::exists(wf() / "update"));
  }
  // A version kept rounded is the same version at the next start.
  publish("1.305", stub());
  stored("1.31");
  UpdateEnv e = env();
  checkfornewversion(e);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(UpdateFixture, AnUnreadableSampleAppIniIsLeftAsItIs) {
  const std::string garbage("[Main]\r\nVersionUpdateUrl=x\r\n\xff\xfe\x00\x01\xb0\xa1", 30);
  // Both texts hold bytes that are not valid UTF-8; the second is otherwise a well-formed settings
  // file.
  for (const std::string& bytes : {garbage, std::string("[Main]\r\n\xc7\xd1\xb1\xdb=1\r\n")}) {
    status.text8_.clear();
    std::ofstream(ini(), std::ios::binary) << bytes;
    UpdateEnv e = env();
    checkfornewversion(e);
    std::ifstream in(ini(), std::ios::binary);
    // The whole file is compared, so even adding the LastVersionCheck line would fail here.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), bytes);
    EXPECT_TRUE(status.text8_.contains("SampleApp.ini")) << status.text8_.toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
  }
}

}  // namespace
}  // namespace keld
