// panelsim: the batch panel's end of the serial line, for tests, the benchmark and demos.
//   panelsim [--device PATH [--settings 9600,N,8,1]] [--script FILE] [--auto]
//            [--batch-m3 3] [--batch-time 500ms] [--timeout 5s] [--link PATH]
// Without --device it makes a pseudo-terminal pair and prints "pty <path>" first; the station's
// serial device setting names that path (or the --link symlink made to it).
#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "simulator.h"

namespace {

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("panelsim");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Batch-panel simulator. Script commands (stdin or --script): send TEXT, sleep 300ms, "
      "expect frame [DESCRIPTION], quit.");
  parser.addHelpOption();
  parser.addOptions({
      {"device", "serial device to open instead of a new pseudo-terminal", "PATH"},
      {"settings", "line settings of --device (speed,parity,data,stop)", "TEXT", "9600,N,8,1"},
      {"script", "read the script from FILE instead of stdin", "FILE"},
      {"auto", "produce every ordered load: B per batch, E, then N"},
      {"batch-m3", "auto mode: m3 per batch", "M3", "3"},
      {"batch-time", "auto mode: time between messages", "DURATION", "500ms"},
      {"timeout", "how long an expect waits", "DURATION", "5s"},
      {"link", "make a symlink PATH to the pseudo-terminal", "PATH"},
  });
  parser.process(app);

  panelsim::Options options;
  std::unique_ptr<panelsim::Line> line;
  std::string link_path;
  try {
    options.auto_mode = parser.isSet("auto");
    options.settings = keld::plantlink::parse_port_settings(parser.value("settings").toStdString());
    const auto m3 = xbase::Decimal::parse(parser.value("batch-m3").toStdString());
    if (!m3 || *m3 <= xbase::Decimal()) throw std::runtime_error("--batch-m3: a positive number");
    options.batch_m3 = *m3;
    options.batch_time = panelsim::parse_duration(parser.value("batch-time").toStdString());
    options.expect_timeout = panelsim::parse_duration(parser.value("timeout").toStdString());
    if (parser.isSet("device")) {
      line = std::make_unique<panelsim::DeviceLine>(parser.value("device"), options.settings);
      say("device " + parser.value("device").toStdString());
    } else {
      auto pty = std::make_unique<panelsim::PtyLine>();
      if (parser.isSet("link")) {
        link_path = parser.value("link").toStdString();
        // A link left by an earlier run is replaced; anything else at that path is not ours.
        if (std::filesystem::is_symlink(link_path)) std::filesystem::remove(link_path);
        std::filesystem::create_symlink(pty->path(), link_path);
      }
      say("pty " + pty->path());
      line = std::move(pty);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "panelsim: %s\n", e.what());
    return 2;
  }

  // Ctrl-C and kill end the run cleanly, so the symlink goes with it. The handler only writes a
  // byte; the event loop does the rest.
  static int signal_pipe[2] = {-1, -1};
  if (::pipe(signal_pipe) != 0) {
    std::perror("panelsim: pipe");
    return 2;
  }
  for (int sig : {SIGINT, SIGTERM}) {
    ::signal(sig, [](int) {
      const char b = 1;
      [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &b, 1);
    });
  }
  QSocketNotifier stop(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });

  int rc = 0;
  auto finish = [&](int code) {
    rc = code;
    QTimer::singleShot(0, &app, [code] { QCoreApplication::exit(code); });
  };
  panelsim::Simulator sim(*line, options, finish);

  std::unique_ptr<QSocketNotifier> input;
  std::string pending;
  if (parser.isSet("script")) {
    QFile f(parser.value("script"));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "panelsim: cannot read %s\n", qPrintable(parser.value("script")));
      return 2;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    QTimer::singleShot(0, &app, [&sim, lines] {
      for (const QByteArray& l : lines) sim.add_script_line(l.toStdString());
      sim.end_of_script();
    });
  } else {
    input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, [&] {
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        input->setEnabled(false);
        if (!pending.empty()) sim.add_script_line(std::exchange(pending, {}));
        sim.end_of_script();
        return;
      }
      pending.append(buf, std::size_t(n));
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        const std::string l = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        sim.add_script_line(l);
      }
    });
  }

  const int code = app.exec();
  if (!link_path.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_path, ec);
  }
  return code != 0 ? code : rc;
}
