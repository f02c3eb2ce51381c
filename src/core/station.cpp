#include "core/station.h"

#include <QCoreApplication>

#include "core/day_log.h"
#include "core/error.h"
#include "core/error_text.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

namespace keld {

Station::Station(std::filesystem::path working_folder, Paths::DriveMap drives, Services services)
    : paths_(std::move(working_folder), std::move(drives)), services_(services) {
  session.on_notice = [this](const xbase::Notice& n) { note_table(n); };
}

// What the engine read past is told as every unreadable value is: once a working day, in the
// message line and the day log. A foreign code page is told once per file.
void Station::note_table(const xbase::Notice& n) {
  if (services_.clock == nullptr || services_.status == nullptr) return;
  const QString message = QString::fromStdString(n.message);
  if (n.kind == xbase::Notice::Kind::CodePage) {
    tell_once(*this, "code page\n" + n.file, shown_file(*this, n.file) + ": " + message);
  } else if (n.kind == xbase::Notice::Kind::TooWide) {
    // Said at once, when the value first does not fit, naming the row.
    tell_once(*this, "too wide\n" + n.file + "\n" + std::to_string(n.recno) + "\n" + n.field,
              QString::fromUtf8("%1 레코드 %2 필드 %3: ")
                      .arg(shown_file(*this, n.file))
                      .arg(n.recno)
                      .arg(QString::fromStdString(n.field)) +
                  message);
  } else {
    name_unreadable(*this, n.file, n.recno, n.field, message);
  }
}

Station::~Station() = default;

void Station::set_drives(Paths::DriveMap drives) {
  // The new Paths is built in full before it is assigned, so a refused drive letter throws and
  // leaves the old map in force.
  paths_ = Paths(paths_.working_folder(), std::move(drives));
}

void Station::set_services(Services s) { services_ = s; }

std::string Station::resolve(std::string_view stored) const {
  return paths_.resolve(stored).string();
}

std::string Station::resolve_table(std::string_view stored) const {
  return paths_.resolve_table(stored).string();
}

std::string Station::stored_text(const QString& typed) {
  const xbase::Conversion c = xbase::to_cp949(typed.toStdString());
  if (c.replaced > 0) status().set_text8("한글 코드에 없는 글자는 ?로 바꾸어 저장했습니다.");
  return c.text;
}

xbase::Date Station::today() const {
  // The clock is read once, so year, month and day belong to the same moment even around midnight.
  const QDate d = clock().now().date();
  return xbase::Date{d.year(), d.month(), d.day()};
}

int error_number(const std::exception& e) {
  // The numbers the clerks and the plant's IT person know from the old program's messages.
  if (auto* x = dynamic_cast<const xbase::Error*>(&e)) {
    switch (x->kind()) {
      case xbase::Error::Kind::Io:
        return 1;  // file does not exist / cannot be accessed
      case xbase::Error::Kind::Format:
        return 15;  // not a table
      case xbase::Error::Kind::Locked:
        return 109;  // record is in use by another
      case xbase::Error::Kind::InUse:
        return 108;  // file is in use by another
      case xbase::Error::Kind::NoField:
        return 47;  // no fields found
      case xbase::Error::Kind::BadValue:
        return 9;  // data type mismatch
      case xbase::Error::Kind::Usage:
        return 1098;
    }
  }
  return 1098;  // a failure of our own rules
}

void Station::report_error(std::string_view where, const std::exception& e) {
  const std::string message = korean_error_text(e);
  std::string line;
  std::string file;
  if (auto* x = dynamic_cast<const xbase::Error*>(&e)) {
    file = x->file();
    if (x->recno()) line = "record " + std::to_string(x->recno());
    if (!x->field().empty()) line += (line.empty() ? "" : ", ") + ("field " + x->field());
  }
  // There are no source lines to show: the place is the file and row when the failure names them,
  // else the part of the program that failed, and an empty field never reads as a lost detail.
  std::string place = file.empty() ? line : file + " " + line;
  if (place.empty()) {
    auto* own = dynamic_cast<const keld::Error*>(&e);
    place = own && !own->where().empty() ? own->where() : std::string(where);
  }
  QString text;
  text += "이 상  번 호: " + QString::number(error_number(e)) + "\r";
  text += "이 상  내 용: " + QString::fromStdString(message) + "\r";
  text += "발 생  라 인: " + QString::fromStdString(place).trimmed() + "\r";
  text += "행   번   호: " + (line.empty() ? QString("-") : QString::fromStdString(line)) + "\r";
  text += "프로그램이름: " + QString::fromUtf8(where.data(), qsizetype(where.size())) + "\r";
  text += "\r";
  text += "계속 하시겠습니까?";
  if (!dialogs().yes_no("에러 발생", text, Dialogs::Icon::Exclamation)) throw QuitNow{};
}

bool guarded(Station& station, std::string_view where, const std::function<void()>& fn) {
  try {
    return station.step(where, fn);
  } catch (const QuitNow&) {
    station.state.quit_now = true;
    // exit() only asks the loop to stop and then returns, so the handler carries on after this
    // call; false and state.quit_now tell it what happened.
    QCoreApplication::exit(0);
    return false;
  }
}

bool RepeatGuard::run(Station& station, std::string_view where, const std::function<void()>& fn) {
  try {
    fn();
    last_.clear();
    return true;
  } catch (const QuitNow&) {
    throw;
  } catch (const std::exception& e) {
    const std::string key = std::string(where) + "\n" + e.what();
    // Only the latest failure is remembered: A, A, B, A shows the dialog for the first A, for B
    // and for the last A, while the second A goes to the status line.
    if (key == last_) {
      station.status().set_text8(QString::fromUtf8(where.data(), qsizetype(where.size())) + ": " +
                                 QString::fromStdString(e.what()));
      return false;
    }
    // Stored before the dialog opens, so if the timer fires while it is up, the same failure
    // doesn't open a second one.
    last_ = key;
    try {
      station.report_error(where, e);
    } catch (const QuitNow&) {
      station.state.quit_now = true;
      QCoreApplication::exit(0);
    }
    return false;
  }
}

bool Station::step(std::string_view where, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const QuitNow&) {
    // Passes a No from a nested step straight out, so the enclosing operation ends too.
    throw;
  } catch (const std::exception& e) {
    report_error(where, e);
    return false;
  }
}

}  // namespace keld
