#include "app/update_check.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "core/error.h"
#include "xbase/decimal.h"

namespace keld {

namespace fs = std::filesystem;

namespace {

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A file that cannot be opened reads as no lines, which lets the reader answer with an empty
// string and the writer begin a new file. The empty piece after the final newline is dropped:
// "a\r\nb\r\n" gives two lines, and repeated rewrites do not add blank lines at the end.
QStringList read_lines(const fs::path& file) {
  QFile f(qpath(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  text.replace("\r\n", "\n");
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

bool is_section(const QString& line, QString* name) {
  const QString t = line.trimmed();
  if (!t.startsWith('[') || !t.endsWith(']')) return false;
  if (name) *name = t.mid(1, t.size() - 2).trimmed();
  return true;
}

// key=value of a line, or nothing for comments and other lines.
std::optional<std::pair<QString, QString>> key_value(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(';')) return std::nullopt;
  const qsizetype eq = t.indexOf('=');
  // An = in first place leaves no key, so the line is ignored. Later ones belong to the value:
  // "a=b=c" gives key a and value b=c.
  if (eq <= 0) return std::nullopt;
  return std::make_pair(t.left(eq).trimmed(), t.mid(eq + 1).trimmed());
}

// Why SampleApp.ini cannot be read as the text this check writes (bytes that are not UTF-8 text),
// or empty when it can or does not exist.
QString profile_unreadable(const fs::path& file) {
  QFile f(qpath(file));
  if (!f.exists()) return {};
  if (!f.open(QIODevice::ReadOnly)) return qpath(file) + ": " + f.errorString();
  const QByteArray bytes = f.read(1024 * 1024 + 1);
  bool text = bytes.size() <= 1024 * 1024 && QString::fromUtf8(bytes).toUtf8() == bytes;
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\r' && c != '\n' && c != '\t') text = false;
  }
  if (text) return {};
  return QString::fromUtf8("%1 을 읽을 수 없어 그대로 둡니다").arg(qpath(file.filename()));
}

std::optional<xbase::Decimal> number(const QString& text) {
  return xbase::Decimal::parse(text.trimmed().toStdString());
}

// What one transfer may take: it is given up past its deadline, past its size, or when less than
// min_progress bytes came in one idle window (a server that drips).
struct Bounds {
  int total_ms;
  int idle_ms;
  qint64 max_bytes;
  qint64 min_progress;
};

struct Fetched {
  bool ok = false;
  QString given_up;  // why the transfer was given up; empty when it ended by itself
  QString error;     // the toolkit's reason when it failed by itself
};

// A GET whose body goes to `sink` piece by piece as it comes; nothing of it is kept here, and the
// toolkit's own buffer is bounded, so no reply can grow the station's memory.
Fetched fetch_bounded(const QString& url, const Bounds& b,
                      const std::function<bool(const QByteArray&)>& sink) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(b.idle_ms);
  QNetworkReply* reply = nam.get(req);
  reply->setReadBufferSize(64 * 1024);
  Fetched r;
  qint64 got = 0;
  qint64 got_at_tick = 0;
  const auto give_up = [&](const QString& why) {
    if (r.given_up.isEmpty()) r.given_up = why;
    reply->abort();
  };
  const QString too_big =
      QString::fromUtf8("받을 내용이 %1 바이트를 넘습니다").arg(b.max_bytes);
  const auto take = [&] {
    while (r.given_up.isEmpty() && reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(64 * 1024);
      got += chunk.size();
      if (got > b.max_bytes) return give_up(too_big);
      if (!sink(chunk)) return give_up(QString::fromUtf8("받은 내용을 저장할 수 없습니다"));
    }
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > b.max_bytes) give_up(too_big);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, take);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] {
    give_up(QString::fromUtf8("서버가 %1초 안에 응답을 마치지 않았습니다").arg(b.total_ms / 1000.0));
  });
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    if (got - got_at_tick < b.min_progress) {
      give_up(QString::fromUtf8("서버가 %1초 동안 거의 아무것도 보내지 않았습니다")
                  .arg(b.idle_ms / 1000.0));
    }
    got_at_tick = got;
  });
  deadline.start(b.total_ms);
  progress.start(b.idle_ms);
  if (!reply->isFinished()) loop.exec();
  if (r.given_up.isEmpty()) take();
  if (r.given_up.isEmpty() && (reply->error() == QNetworkReply::OperationCanceledError ||
                               reply->error() == QNetworkReply::TimeoutError)) {
    // The toolkit's own transfer timeout: nothing came for idle_ms.
    r.given_up = QString::fromUtf8("서버가 %1초 동안 아무것도 보내지 않았습니다").arg(b.idle_ms / 1000.0);
  }
  r.ok = r.given_up.isEmpty() && reply->error() == QNetworkReply::NoError;
  if (!r.ok && r.given_up.isEmpty()) r.error = reply->errorString();
  reply->deleteLater();
  return r;
}

// Where the update file is: a full address as it stands, else beside the version file.
QString resolve(const QString& base, const QString& file) {
  const QUrl u(file);
  if (u.isValid() && !u.scheme().isEmpty()) return file;
  return QUrl(base).resolved(QUrl(file)).toString();
}

// The update's own file name, never a path: a published name cannot point outside the folder.
QString safe_name(const QString& file) {
  QString name = QUrl(file).fileName();
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\')) {
    return "rvema-update";
  }
  return name;
}

}  // namespace

// The first matching key in file order wins. A missing key and a key with an empty value both
// satisfy isEmpty(), so callers cannot tell them apart that way.
QString read_profile_string(const fs::path& file, const QString& section, const QString& key) {
  QString current;
  for (const QString& line : read_lines(file)) {
    QString name;
    if (is_section(line, &name)) {
      current = name;
      continue;
    }
    if (current.compare(section, Qt::CaseInsensitive) != 0) continue;
    if (auto kv = key_value(line); kv && kv->first.compare(key, Qt::CaseInsensitive) == 0) {
      return kv->second;
    }
  }
  return QString();
}

// Replaces the first match in the section, or inserts the key after the section's last non-blank
// line. With the lines "[Main]", "A=1", "", "[X]" section_end becomes 2, so a new key lands under
// A=1 and the blank line still separates the sections. A missing section is appended at the end of
// the file.
void write_profile_string(const fs::path& file, const QString& section, const QString& key,
                          const QString& value) {
  QStringList lines = read_lines(file);
  QString current;
  qsizetype section_end = -1;  // the line after the section's last line
  bool in_section = false, written = false;
  for (qsizetype i = 0; i < lines.size() && !written; ++i) {
    QString name;
    if (is_section(lines[i], &name)) {
      if (in_section) break;
      in_section = name.compare(section, Qt::CaseInsensitive) == 0;
      if (in_section) section_end = i + 1;
      continue;
    }
    if (!in_section) continue;
    if (!lines[i].trimmed().isEmpty()) section_end = i + 1;
    if (auto kv = key_value(lines[i]); kv && kv->first.compare(key, Qt::CaseInsensitive) == 0) {
      // The key keeps the spelling it has in the file; spaces around the = are lost.
      lines[i] = kv->first + "=" + value;
      written = true;
    }
  }
  if (!written) {
    if (section_end < 0) {
      lines << "[" + section + "]";
      section_end = lines.size();
    }
    lines.insert(section_end, key + "=" + value);
  }
  // QSaveFile replaces the target at commit, so a failed write leaves the old settings intact.
  QSaveFile out(qpath(file));
  if (!out.open(QIODevice::WriteOnly) || out.write((lines.join("\r\n") + "\r\n").toUtf8()) < 0 ||
      !out.commit()) {
    throw Error(file.string() + ": " + out.errorString().toStdString());
  }
}

// Text that is no number, or overflows, becomes "0.00". "1.3" fills the five-wide field with a
// leading blank, which is then cut to give "1.30".
QString version_text(const QString& text) {
  const auto n = number(text);
  if (!n || n->is_overflow()) return "0.00";
  std::string s = n->to_field(5, 2);  // 99.99
  const std::size_t first = s.find_first_not_of(' ');
  return QString::fromStdString(first == std::string::npos ? s : s.substr(first));
}

// When a key is repeated the last one wins, unlike in the INI reader. A trailing \r is trimmed by
// key_value, and the hash is lowered to match the output of toHex.
PublishedVersion parse_version_file(const QByteArray& text) {
  PublishedVersion v;
  for (const QString& line : QString::fromUtf8(text).split('\n')) {
    auto kv = key_value(line);
    if (!kv) continue;
    const QString k = kv->first.toLower();
    if (k == "version") v.version = kv->second;
    if (k == "file") v.file = kv->second;
    if (k == "sha256") v.sha256 = kv->second.toLower();
  }
  return v;
}

QStringList updater_arguments(const fs::path& working_folder) {
  // The second element is a single argument holding the program, the switch and the folder joined
  // by blanks; splitting it would break the count of three.
  return {"rvema.EXE", qpath(working_folder / "wrvema.EXE") + " /auto " + qpath(working_folder),
          "rvema"};
}

QString accepted_version(const QString& published) {
  const auto n = number(published);
  if (!n || n->is_overflow()) return {};
  const xbase::Decimal kept = n->rounded(2);
  if (kept <= xbase::Decimal()) return {};
  const std::string field = kept.to_field(5, 2);  // 99.99
  if (field.find('*') != std::string::npos) return {};
  return version_text(published);
}

namespace {

void say(UpdateEnv& env, const QString& text) {
  if (env.status) env.status->set_text8(text);
}

// The published version when it is one to take: read from the location, a number this station
// does not have yet. Stored before the download, so a failed download is not tried again at the
// next start.
std::optional<PublishedVersion> new_version(UpdateEnv& env, const fs::path& ini,
                                            const QString& location) {
  QByteArray body;
  const Fetched v = fetch_bounded(location, {env.check_ms, env.idle_ms, env.max_version_bytes, 1},
                                  [&](const QByteArray& chunk) {
                                    body += chunk;
                                    return true;
                                  });
  if (!v.given_up.isEmpty()) {
    say(env, QString::fromUtf8("업데이트 확인을 그만두었습니다: %1").arg(v.given_up));
    return std::nullopt;
  }
  // A location that does not answer publishes nothing: the program starts as it is.
  if (!v.ok) return std::nullopt;
  const PublishedVersion published = parse_version_file(body);
  const auto pub = number(published.version);
  if (!pub || pub->is_overflow() || pub->is_zero()) return std::nullopt;
  const QString kept = accepted_version(published.version);
  if (kept.isEmpty()) {
    say(env, QString::fromUtf8("업데이트 버젼 \"%1\" 은 받을 수 없는 번호입니다 (0.01 ~ 99.99)")
                 .arg(published.version.left(20)));
    return std::nullopt;
  }
  const auto stored = number(read_profile_string(ini, "Main", "Version"));
  if (stored && !stored->is_overflow() && stored->rounded(2) == pub->rounded(2)) {
    return std::nullopt;
  }
  write_profile_string(ini, "Main", "Version", kept);
  return published;
}

// The update goes to its file as it comes, under a temporary name until its hash is checked.
// An empty text when it is in place; otherwise why not.
QString download(UpdateEnv& env, const QString& location, const PublishedVersion& published,
                 const fs::path& target) {
  if (published.file.isEmpty()) return "다운로드 할 화일이 없습니다.";
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  QSaveFile out(qpath(target));
  if (!out.open(QIODevice::WriteOnly)) return qpath(target) + ": " + out.errorString();
  QCryptographicHash sha(QCryptographicHash::Sha256);
  const Fetched d = fetch_bounded(
      resolve(location, published.file),
      {env.download_ms, env.idle_ms, env.max_update_bytes, 16 * 1024}, [&](const QByteArray& chunk) {
        sha.addData(chunk);
        return out.write(chunk) == chunk.size();
      });
  if (!d.ok) {
    out.cancelWriting();
    return !d.given_up.isEmpty() ? QString::fromUtf8("다운로드를 그만두었습니다: ") + d.given_up
           : d.error.isEmpty()   ? QString::fromUtf8("다운로드 할 화일이 없습니다.")
                                 : d.error;
  }
  const QString hash = QString::fromLatin1(sha.result().toHex());
  if (published.sha256.size() != 64 || hash != published.sha256) {
    out.cancelWriting();
    return "다운로드한 화일이 손상되었습니다. (SHA-256)";
  }
  if (!out.commit()) return qpath(target) + ": " + out.errorString();
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);
  return {};
}

// The update's notes, then the updater.
void start_update(UpdateEnv& env, const fs::path& target) {
  std::error_code ec;
  const fs::path notes = env.working_folder / "update.dat";
  if (fs::exists(notes) && fs::file_size(notes, ec) > 0) {
    QFile f(qpath(notes));
    if (f.open(QIODevice::ReadOnly)) {
      env.dialogs.ok(QString(), QString::fromUtf8(f.readAll()), Dialogs::Icon::None);
    }
  }
  const QStringList args = updater_arguments(env.working_folder);
  if (env.start) {
    env.start(qpath(target), args);
  } else {
    QProcess::startDetached(qpath(target), args, qpath(env.working_folder));
  }
}

}  // namespace

void checkfornewversion(UpdateEnv& env) {
  const fs::path ini = env.working_folder / "SampleApp.ini";
  // A file that is not the text this check writes (damaged, another program's) is left as it is.
  if (const QString why = profile_unreadable(ini); !why.isEmpty()) {
    say(env, QString::fromUtf8("업데이트 확인을 하지 않았습니다: %1").arg(why));
    return;
  }
  write_profile_string(ini, "Main", "LastVersionCheck",
                       env.clock.now().date().toString("yyyy.MM.dd"));
  const QString location = read_profile_string(ini, "Main", "VersionUpdateUrl");
  if (location.isEmpty()) return;
  const std::optional<PublishedVersion> published = new_version(env, ini, location);
  if (!published) return;
  env.dialogs.ok(QString(), "프로그램 업데이트 버젼이 있읍니다!!", Dialogs::Icon::None);

  const fs::path target = env.working_folder / "update" / safe_name(published->file).toStdString();
  if (const QString why = download(env, location, *published, target); !why.isEmpty()) {
    std::error_code ec;
    fs::remove(target, ec);
    env.dialogs.ok("Download Error", why, Dialogs::Icon::Exclamation);
    return;
  }
  start_update(env, target);
}

void sampleappmain(UpdateEnv& env) {
  checkfornewversion(env);
  const fs::path notes = env.working_folder / "update.dat";
  if (!fs::exists(notes)) return;
  QFile f(qpath(notes));
  QString text;
  if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
  f.close();
  env.dialogs.ok("별솔셈틀", text + "\r", Dialogs::Icon::Information);
  std::error_code ec;
  fs::remove(notes, ec);
}

}  // namespace keld
