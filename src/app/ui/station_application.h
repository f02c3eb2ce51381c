#pragma once
// The station program's application object.
#include <QApplication>
#include <filesystem>

namespace keld {

class Station;
struct CommandLine;

// The last net under every event handler: a failure that no step caught gets the error dialog,
// and the clerk's No there ends the run at once (the marker stays) instead of unwinding through
// the toolkit.
class StationApplication : public QApplication {
 public:
  // Sets the program's name, its Korean texts and the windows' title buttons.
  StationApplication(int& argc, char** argv);
  // The folder the station runs in (the one given with --plant, else the current one, as an
  // absolute path), made the current folder; and the station's font.
  std::filesystem::path enter_working_folder(const CommandLine& cl);

  Station* station = nullptr;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void quit_now();
};

}  // namespace keld
