#include "app/ui/station_application.h"

#include <QDir>
#include <QFont>

#include "app/command_line.h"
#include "app/ui/korean_texts.h"
#include "core/error.h"
#include "core/station.h"
#include "core/ui/title_buttons.h"

namespace keld {

StationApplication::StationApplication(int& argc, char** argv) : QApplication(argc, argv) {
  QApplication::setApplicationName("tarvo");
  install_korean_texts(*this);
  ui::keep_title_buttons(*this);
}

std::filesystem::path StationApplication::enter_working_folder(const CommandLine& cl) {
  namespace fs = std::filesystem;
  const fs::path working =
      fs::absolute(!cl.plant.isEmpty() ? cl.plant.toStdString() : fs::current_path().string());
  QDir::setCurrent(QString::fromStdString(working.string()));
  QApplication::setFont(QFont("NanumGothic", 9));
  return working;
}

bool StationApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const QuitNow&) {
    quit_now();
  } catch (const std::exception& e) {
    if (!station) throw;
    try {
      station->report_error("event", e);
    } catch (const QuitNow&) {
      quit_now();
    }
  }
  return true;
}

void StationApplication::quit_now() {
  if (station) station->state.quit_now = true;
  exit(2);
}

}  // namespace keld
