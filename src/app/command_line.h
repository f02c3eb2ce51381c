#pragma once
// tarvo's command line: the station run (--plant), the commands that make a plant folder
// (--init-plant) or an office station's working folder (--init-office), --help and --version.
// The texts that the plant's IT person or the clerk read on a terminal carry Korean beside
// English. None of this needs a display.
#include <QString>
#include <QStringList>
#include <cstdio>

namespace keld {

struct CommandLine {
  enum class Action { Run, InitPlant, InitOffice, Help, Version, Refused };
  Action action = Action::Run;
  QString plant;   // --plant: the folder to run in, or the plant an office watches
  QString target;  // --init-plant / --init-office: the folder to make
  bool demo = false;
  QString name;     // --name: the station's name and telephone (NAME_TEL)
  QString refusal;  // Refused: what is wrong with the command line
};

// The arguments without the program's name.
CommandLine parse_command_line(const QStringList& args);
// The arguments of main() without the program's name.
QStringList command_arguments(int argc, char** argv);

// Every option with what it does.
QString help_text();
// "tarvo (레미콘 출하관리 시스템) 1.0"
QString version_line();

// --init-plant: refuses a folder that already holds a plant's tables or settings, naming what is
// there; otherwise makes the plant, its keld.ini and its embedded server's tables. Returns the
// exit code; what it says goes to out and err.
int init_plant(const CommandLine& cl, std::FILE* out, std::FILE* err);
// --init-office: the same refusal for the office's own folder, then the office's working folder.
int init_office(const CommandLine& cl, std::FILE* out, std::FILE* err);

// Every action but the station run, which all end at once: --help and --version on stdout, a
// refused command line on stderr, --init-plant and --init-office. Returns the exit code.
int run_command(const CommandLine& cl, int& argc, char** argv);

}  // namespace keld
