// The VALUES form's texts go to the driver wide, as nvarchar parameters, whatever the toolkit
// would bind: a FreeTDS connection to a database of a Latin1 collation otherwise converts them to
// that code page and every Hangul text fails (error 2402).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/day_upload.h"
#include "exchange/wide_statement.h"

namespace {

using keld::exchange::wide_binding;

TEST(WideStatement, TextsAreBoundWideAndNumbersAndDatesByTheirOwnTypes) {
  struct Case {
    QVariant value;
    short c_type, sql_type;
    unsigned long size;
    bool null;
  } cases[] = {
      {QString::fromUtf8("대한건설(주)"), SQL_C_WCHAR, SQL_WVARCHAR, 7, false},
      {QString::fromUtf8(""), SQL_C_WCHAR, SQL_WVARCHAR, 1, false},
      {QString("12.50"), SQL_C_WCHAR, SQL_WVARCHAR, 5, false},  // decimals as exact text
      {QString(4001, QChar(u'가')), SQL_C_WCHAR, SQL_WLONGVARCHAR, 4001, false},
      {QVariant(qlonglong(1234567890123)), SQL_C_SBIGINT, SQL_BIGINT, 19, false},
      {QVariant(7), SQL_C_SBIGINT, SQL_BIGINT, 19, false},
      {QVariant(QDate(2026, 12, 26)), SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, false},
      {QVariant(), SQL_C_WCHAR, SQL_WVARCHAR, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toString().left(20).toStdString());
    const keld::exchange::WideBinding b = wide_binding(c.value);
    EXPECT_EQ(b.c_type, c.c_type);
    EXPECT_EQ(b.sql_type, c.sql_type);
    EXPECT_EQ(b.column_size, c.size);
    EXPECT_EQ(b.null, c.null);
  }
}

// The statement carries markers only: no value of the day ever enters its text.
TEST(WideStatement, TheValuesStatementHoldsNoValue) {
  const auto table = keld::exchange::songjang_table();
  const QString sql = keld::exchange::insert_values_sql(table, 3);
  int bound = 0;
  for (auto k : table.kinds) {
    bound += k != keld::exchange::ColumnKind::Empty && k != keld::exchange::ColumnKind::Zero;
  }
  EXPECT_EQ(sql.count(QChar(u'?')), 3 * bound);
  EXPECT_FALSE(sql.contains(QString::fromUtf8("대한")));
  EXPECT_TRUE(sql.startsWith("INSERT INTO "));
}

// A stand-in for SQL Server on 127.0.0.1 that speaks just enough TDS 7.4 for FreeTDS to log in
// (a Latin1 collation), answers every later request with an empty DONE (row count 1), and
// records those requests as they came over the wire.
class RecordingTds {
 public:
  RecordingTds() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~RecordingTds() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // Type and payload of each request after the login.
  std::vector<std::pair<int, std::string>> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  static void put16be(std::string& s, unsigned v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
  }
  static void put16le(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  }
  static std::string ucs2(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  }
  static std::string b_varchar(const std::string& ascii) {
    return std::string(1, char(ascii.size())) + ucs2(ascii);
  }
  static std::string env(int type, const std::string& new_value, const std::string& old_value) {
    std::string body = std::string(1, char(type)) + new_value + old_value;
    std::string t(1, char(0xE3));
    put16le(t, unsigned(body.size()));
    return t + body;
  }
  static std::string done(unsigned status, unsigned long long rows) {
    std::string t(1, char(0xFD));
    put16le(t, status);
    put16le(t, 0);
    for (int i = 0; i < 8; ++i) t += char((rows >> (8 * i)) & 0xFF);
    return t;
  }
  bool send_packet(int c, const std::string& payload) {
    std::string p(1, char(0x04));
    p += char(0x01);
    put16be(p, unsigned(payload.size() + 8));
    p += std::string("\0\0\1\0", 4);
    p += payload;
    return ::send(c, p.data(), p.size(), MSG_NOSIGNAL) == ssize_t(p.size());
  }
  // One whole message (packets up to the one marked last); false when the client went.
  bool read_message(int c, int& type, std::string& payload) {
    payload.clear();
    for (;;) {
      unsigned char h[8];
      if (!read_all(c, h, 8)) return false;
      type = h[0];
      const unsigned length = (unsigned(h[2]) << 8) | h[3];
      if (length < 8) return false;
      std::string body(length - 8, '\0');
      if (!read_all(c, body.data(), body.size())) return false;
      payload += body;
      if (h[1] & 0x01) return true;
    }
  }
  bool read_all(int c, void* to, std::size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      pollfd f{c, POLLIN, 0};
      const int r = ::poll(&f, 1, 100);
      if (stop_) return false;
      if (r <= 0) continue;
      const ssize_t got = ::recv(c, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= std::size_t(got);
    }
    return true;
  }
  void serve(int c) {
    int type = 0;
    std::string payload;
    if (!read_message(c, type, payload) || type != 0x12) return;  // PRELOGIN
    {
      // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS.
      const std::string data = std::string("\x0F\x00\x07\xD0\x00\x00", 6) +
                               std::string("\x02", 1) + std::string("\x00", 1) +
                               std::string(4, '\0') + std::string("\x00", 1);
      const unsigned sizes[] = {6, 1, 1, 4, 1};
      std::string head;
      unsigned offset = 5 * 5 + 1, at = offset;
      for (unsigned i = 0; i < 5; ++i) {
        head += char(i);
        put16be(head, at);
        put16be(head, sizes[i]);
        at += sizes[i];
      }
      head += char(0xFF);
      if (!send_packet(c, head + data)) return;
    }
    if (!read_message(c, type, payload) || type != 0x10) return;  // LOGIN7
    {
      std::string t;
      t += env(1, b_varchar("ship1"), b_varchar("master"));
      // SQL_Latin1_General_CP1_CI_AS: what makes a narrow Hangul text fail.
      t += env(7, std::string("\x05\x09\x04\xD0\x00\x34", 6), std::string("\x00", 1));
      t += env(4, b_varchar("4096"), b_varchar("4096"));
      std::string ack;
      ack += char(0x01);
      ack += std::string("\x74\x00\x00\x04", 4);
      ack += b_varchar("Microsoft SQL Server");
      ack += std::string("\x0F\x00\x07\xD0", 4);
      t += char(0xAD);
      put16le(t, unsigned(ack.size()));
      t += ack;
      t += done(0, 0);
      if (!send_packet(c, t)) return;
    }
    while (read_message(c, type, payload)) {
      {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(type, payload);
      }
      if (!send_packet(c, done(0x10, 1))) return;
    }
  }
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      serve(c);
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> requests_;
};

std::string utf16le(const QString& s) {
  return std::string(reinterpret_cast<const char*>(s.utf16()), std::size_t(s.size()) * 2);
}

// Through FreeTDS against a database of a Latin1 collation: the Hangul text goes on the wire as
// UTF-16 in an nvarchar parameter of an RPC request, never as text of the statement.
TEST(WideStatement, FreeTdsSendsTheTextAsAnNvarcharParameter) {
  RecordingTds server;
  const QString name = "wide-freetds";
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
    db.setDatabaseName(QString("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;Database=ship1;"
                               "Uid=ship;Pwd=secret;TDS_Version=7.4;ClientCharset=UTF-8;")
                           .arg(server.port()));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    const QString hangul = QString::fromUtf8("대한건설");
    keld::exchange::WideStatement w(db);
    ASSERT_TRUE(w.prepare("INSERT INTO t (a) VALUES (?)")) << w.last_error().text().toStdString();
    ASSERT_TRUE(w.exec({new QVariant(hangul)})) << w.last_error().text().toStdString();
    bool sent = false;
    // The value as FreeTDS puts an nvarchar parameter on the wire: type 0xE7, its size, the
    // collation the server gave, the length, the UTF-16 bytes.
    const std::string value = std::string("\xE7\x08\x00\x09\x04\xD0\x00\x34\x08\x00", 10) +
                              utf16le(hangul);
    for (const auto& [type, payload] : server.requests()) {
      if (payload.find(utf16le(hangul)) == std::string::npos) continue;
      sent = true;
      EXPECT_EQ(type, 0x03);  // an RPC request with parameters
      EXPECT_NE(payload.find(utf16le(QString("@P1 NVARCHAR(4)"))), std::string::npos);
      EXPECT_NE(payload.find(utf16le(QString("INSERT INTO t (a) VALUES (@P1)"))), std::string::npos);
      EXPECT_NE(payload.find(value), std::string::npos);
    }
    EXPECT_TRUE(sent);

    // What the toolkit's own binding does with the same text: it never reaches the server as
    // an nvarchar parameter (FreeTDS refuses it, or sends it narrow).
    const std::size_t before = server.requests().size();
    QSqlQuery q(db);
    q.prepare("INSERT INTO t (a) VALUES (?)");
    q.addBindValue(hangul);
    const bool ran = q.exec();
    bool wide = false;
    const auto after = server.requests();
    for (std::size_t i = before; i < after.size(); ++i) {
      wide = wide || after[i].second.find(value) != std::string::npos;
    }
    EXPECT_FALSE(wide) << "ran: " << ran << " " << q.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

}  // namespace
