#pragma once
// The outside program the installation names for a unit's hand-off ([office] dorvo1= and
// dorvo2= in keld.ini). It runs only as a program file given by its path (a relative one under
// the working folder), never through a shell and never looked up elsewhere, with the hand-off's
// table as its one argument, and is not waited for.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>

namespace keld::office {

// Starts `program` with `arguments`, detached; false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
bool start_detached(const QString& program, const QStringList& arguments);

struct DorvoStart {
  bool started = false;
  QString problem;  // for the clerk, naming the program and the setting; empty when started
};

// Nothing to do (started false, no problem) when no program is set for the unit.
DorvoStart start_dorvo_program(const std::map<int, QString>& programs, int unit,
                               const std::filesystem::path& working_folder,
                               const std::string& handoff_table,
                               const ProgramStarter& start = start_detached);

}  // namespace keld::office
