#pragma once
// SIGTERM (a shutdown of the machine) and SIGHUP (the session went away) end the station as its
// quit button does: the event loop ends, the connections close and the running marker goes, so
// the office stations do not take a station that was shut down for one still running.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace keld {

class QuitOnSignals : public QObject {
 public:
  // `quit` runs on the event loop's thread once a signal has come.
  explicit QuitOnSignals(std::function<void()> quit, QObject* parent = nullptr);
  ~QuitOnSignals() override;  // puts the previous handlers back
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  void on_signal();

  std::function<void()> quit_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace keld
