/*
 * Keeps the last check date and the known version in an INI file, and when the published number
 * differs from the stored one downloads, verifies, saves and starts the update. The INI reader and
 * writer share one line parser, so both match sections and keys without regard to case. The order
 * matters: the new version is stored before the download, the hash is compared before anything
 * reaches the disk, and the start comes last. The start-up entry runs this check first and then
 * shows and removes the notes file.
 */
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

std::optional<xbase::Decimal> number(const QString& text) {
  return xbase::Decimal::parse(text.trimmed().toStdString());
}

// Makes a blocking call out of Qt's asynchronous request by running a local event loop until the
// reply has finished. A transfer that stalls for timeout_ms is aborted, which also finishes the
// reply, so a silent server cannot hold the loop. Redirects may go from http to https but not
// back.
bool default_fetch(const QString& url, QByteArray* body, QString* error, int timeout_ms) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(timeout_ms);
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const bool ok = reply->error() == QNetworkReply::NoError;
  if (ok) {
    *body = reply->readAll();
  } else if (error) {
    *error = reply->errorString();
  }
  reply->deleteLater();
  return ok;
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

void checkfornewversion(UpdateEnv& env) {
  const fs::path ini = env.working_folder / "SampleApp.ini";
  // The date is recorded even if no location is set or the fetch fails. If the INI cannot be
  // written this throws, and the check ends before any network access.
  write_profile_string(ini, "Main", "LastVersionCheck",
                       env.clock.now().date().toString("yyyy.MM.dd"));
  const QString location = read_profile_string(ini, "Main", "VersionUpdateUrl");
  if (location.isEmpty()) return;

  const auto fetch = [&](const QString& url, QByteArray* body, QString* error) {
    if (env.fetch) return env.fetch(url, body, error);
    return default_fetch(url, body, error, env.timeout_ms);
  };
  QByteArray body;
  QString error;
  // A location that does not answer publishes nothing: the program starts as it is.
  if (!fetch(location, &body, &error)) return;
  const PublishedVersion published = parse_version_file(body);
  const auto pub = number(published.version);
  if (!pub || pub->is_overflow() || pub->is_zero()) return;
  // The versions are compared as parsed decimals, not as text. A stored version that is missing or
  // unreadable counts as different.
  const auto stored = number(read_profile_string(ini, "Main", "Version"));
  if (stored && *stored == *pub) return;

  // Stored before the download, so a failed download is not tried again at the next start.
  write_profile_string(ini, "Main", "Version", version_text(published.version));
  env.dialogs.ok(QString(), "프로그램 업데이트 버젼이 있읍니다!!", Dialogs::Icon::None);

  const fs::path folder = env.working_folder / "update";
  const fs::path target = folder / safe_name(published.file).toStdString();
  // Used by the failure exits below. It tries to remove the target too, which may have been left
  // by an earlier run; a failed removal is ignored.
  const auto fail = [&](const QString& why) {
    std::error_code ec;
    fs::remove(target, ec);
    env.dialogs.ok("Download Error", why, Dialogs::Icon::Exclamation);
  };
  QByteArray update;
  if (published.file.isEmpty() || !fetch(resolve(location, published.file), &update, &error)) {
    fail(error.isEmpty() ? "다운로드 할 화일이 없습니다." : error);
    return;
  }
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(update, QCryptographicHash::Sha256).toHex());
  if (published.sha256.size() != 64 || hash != published.sha256) {
    fail("다운로드한 화일이 손상되었습니다. (SHA-256)");
    return;
  }
  std::error_code ec;
  // An error here is not examined, because opening the file below then fails and reports it.
  fs::create_directories(folder, ec);
  {
    QSaveFile out(qpath(target));
    if (!out.open(QIODevice::WriteOnly) || out.write(update) != update.size() || !out.commit()) {
      fail(qpath(target) + ": " + out.errorString());
      return;
    }
  }
  // The saved file needs the owner's execute right to be started as a program.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);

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
    // Detached, so the updater can outlive this program; it starts in the working folder.
    QProcess::startDetached(qpath(target), args, qpath(env.working_folder));
  }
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
