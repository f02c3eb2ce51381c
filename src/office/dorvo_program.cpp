/*
 * Starts the program set for a unit's hand-off, with three possible outcomes: nothing set, a
 * problem text for the clerk, or started. The file is checked before the start function is called,
 * so a wrong setting gets a different message from a failed start.
 */
#include "office/dorvo_program.h"

#include <unistd.h>

#include <QProcess>
#include <system_error>

namespace keld::office {

namespace fs = std::filesystem;

bool start_detached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

DorvoStart start_dorvo_program(const std::map<int, QString>& programs, int unit,
                               const fs::path& working_folder, const std::string& handoff_table,
                               const ProgramStarter& start) {
  DorvoStart out;
  const auto it = programs.find(unit);
  // A setting of blanks counts as no program.
  if (it == programs.end() || it->second.trimmed().isEmpty()) return out;
  const QString setting = QString("keld.ini [office] dorvo%1").arg(unit);
  fs::path program = fs::path(it->second.trimmed().toStdString());
  if (program.is_relative()) program = working_folder / program;
  const QString shown = QString::fromStdString(program.string());
  std::error_code ec;
  // The regular-file test is needed beside X_OK, because a folder can pass X_OK too.
  if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) {
    out.problem = QString::fromUtf8("실행할 프로그램이 없습니다: ") + shown + " (" + setting + ")";
    return out;
  }
  // The path as given, so QProcess never searches for another program of that name.
  if (!start(QString::fromStdString(fs::absolute(program, ec).string()),
             {QString::fromStdString(handoff_table)})) {
    out.problem =
        QString::fromUtf8("프로그램을 시작하지 못했습니다: ") + shown + " (" + setting + ")";
    return out;
  }
  out.started = true;
  return out;
}

}  // namespace keld::office
