#pragma once
// Maintenance mode: the chooser's kind ends the run, the maintenance step opens a file of that
// kind for editing, and the start loop begins its next pass. The platform's designers do not
// exist here: files open in the editor named in the settings, a table first in a read-only view
// of its structure and then in the browse window.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/install_settings.h"
#include "core/services.h"

namespace keld {

struct ChooserKind {
  QString caption;    // the button's caption: the extension in capitals, "ETC" for other files
  QString look_code;  // what the chooser puts into LOOK_CODE: the caption, "*" for ETC
};
// The six buttons in their order: forms, programs, tables, report layouts, other files, classes.
std::vector<ChooserKind> chooser_kinds(const MaintenanceKinds& kinds);

struct MaintenanceEnv {
  std::filesystem::path working_folder;
  Dialogs& dialogs;
  MaintenanceKinds kinds;
  QString editor;  // the editor of the settings (maintenance/designer)
  // The file chooser ("화일이름(N)", "확인"), filtered by an extension ("*": every file). Empty
  // when nothing was chosen.
  std::function<QString(const QString& extension)> choose_file;
  // Starts the editor with an argument list (never a shell) and waits until it is closed.
  std::function<bool(const QString& program, const QStringList& args)> run_editor;
  std::function<void(const std::string& table)> show_structure;  // read-only
  std::function<void(const std::string& table)> browse;
};

// The maintenance step for LOOK_CODE. Returns what was opened ("" when nothing), for the tests
// and the day log.
QString maintenance_step(MaintenanceEnv& env, const std::string& look_code);

}  // namespace keld
