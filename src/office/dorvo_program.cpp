/*
 * Looks up the program set for a unit, checks that it is a file that may be run, and starts it
 * through the passed-in ProgramStarter. The checks run in order, and the first that fails fills
 * problem with a Korean message naming the path and the setting; only a successful start sets
 * started.
 */
#include "office/dorvo_program.h"

#include <unistd.h>

#include <QProcess>
#include <algorithm>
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
  if (it == programs.end() || it->second.trimmed().isEmpty()) return out;
  const QString setting = QString("keld.ini [office] dorvo%1").arg(unit);
  fs::path program = fs::path(it->second.trimmed().toStdString());
  const bool relative = program.is_relative();
  if (relative) program = working_folder / program;
  const QString shown = QString::fromStdString(program.string());
  std::error_code ec;
  // Only relative paths are held to the working folder; an absolute one is taken as the
  // installation gives it.
  if (relative) {
    // A relative path is under the working folder, links resolved: "../" or a link cannot lead
    // it to a program elsewhere.
    const fs::path real = fs::weakly_canonical(program, ec);
    const fs::path base = fs::weakly_canonical(working_folder, ec);
    // Compared component by component: for base /k/work, /k/work/bin/a uses up all of base, while
    // /k/workshop/a stops at its last component and is refused.
    const auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (ec || b != base.end()) {
      out.problem = QString::fromUtf8("작업 폴더 밖의 프로그램은 실행할 수 없습니다: ") + shown +
                    " (" + setting + ")";
      return out;
    }
  }
  // A folder can pass X_OK as well, hence the test for a regular file.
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
