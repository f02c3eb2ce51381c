#pragma once
// The context of one run of the station program: the shared state, the engine session with its
// work areas, the plant folder's paths and the services. Modules take a Station&; there are no
// singletons, so a test builds a Station over a temporary plant folder with scripted services.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/paths.h"
#include "core/services.h"
#include "core/tell_once.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace keld {

class ConsoleInterface;

// Thrown when the clerk answers No in the error dialog: the run ends at once, leaving the
// running marker in place.
struct QuitNow {};

struct Services {
  Dialogs* dialogs = nullptr;
  StatusLine* status = nullptr;
  Clock* clock = nullptr;
  TicketPrinter* printer = nullptr;  // none: tickets are issued without output
};

class Station {
 public:
  Station(std::filesystem::path working_folder, Paths::DriveMap drives, Services services);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  AppState state;
  xbase::Session session;
  xbase::WorkAreas areas{session};

  const Paths& paths() const { return paths_; }
  void set_drives(Paths::DriveMap drives);
  const std::filesystem::path& working_folder() const { return paths_.working_folder(); }
  // The real path of a stored name (see Paths), as the engine takes it.
  std::string resolve(std::string_view stored) const;
  std::string resolve_table(std::string_view stored) const;

  Dialogs& dialogs() { return *services_.dialogs; }
  StatusLine& status() { return *services_.status; }
  const Clock& clock() const { return *services_.clock; }
  TicketPrinter* printer() const { return services_.printer; }
  void set_services(Services s);

  // The running console ("tarvo"); nullptr while none is open.
  ConsoleInterface* console() const { return console_; }
  void set_console(ConsoleInterface* c) { console_ = c; }

  // Runs one step of an operation. A failure shows the error dialog ("에러 발생"); Yes returns
  // false so the caller goes on with its next step, No throws QuitNow.
  bool step(std::string_view where, const std::function<void()>& fn);
  // The error dialog for a failure caught elsewhere; same answers as step().
  void report_error(std::string_view where, const std::exception& e);

  // Typed text as the tables store it (CP949). Characters the code page lacks become "?", and the
  // clerk is told so in Text8.
  std::string stored_text(const QString& typed);

  // Today's date on the station clock.
  xbase::Date today() const;

  // What was told once on the working day (see tell_once).
  ToldOnce& told_once() { return told_once_; }

 private:
  void note_table(const xbase::Notice& n);

  Paths paths_;
  Services services_;
  ConsoleInterface* console_ = nullptr;
  ToldOnce told_once_;
};

// step() for an event handler: No in the error dialog cannot unwind through the toolkit, so it
// asks the event loop to end the run instead (the running marker stays).
bool guarded(Station& station, std::string_view where, const std::function<void()>& fn);

// guarded() for work that a timer repeats (a grid's re-read every 2 seconds): a failure shows
// the error dialog once; the same failure again, before the work has gone through once, only
// goes to Text8, so a broken table never brings the dialog back after every Yes.
class RepeatGuard {
 public:
  bool run(Station& station, std::string_view where, const std::function<void()>& fn);

 private:
  std::string last_;  // the failure last shown, "" after a run that went through
};

// The error number shown in the dialog for a failure.
int error_number(const std::exception& e);

}  // namespace keld
