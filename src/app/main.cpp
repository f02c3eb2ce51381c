// tarvo: the station program. With --init-plant or --init-office it makes a folder; otherwise it
// runs the start loop in the plant folder (the working folder, or the one given with --plant).
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "app/install_settings.h"
#include "app/maintenance.h"
#include "app/server_connect.h"
#include "app/server_upload.h"
#include "app/signal_quit.h"
#include "app/start_loop.h"
#include "app/ui/edit0.h"
#include "app/ui/korean_texts.h"
#include "app/ui/qt_dialogs.h"
#include "app/update_check.h"
#include "console/ui/entry_line.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/ticket_buttons.h"
#include "core/day_log.h"
#include "core/station.h"
#include "core/ui/table_browse.h"
#include "core/ui/title_buttons.h"
#include "data/load_step.h"
#include "data/plant_folder.h"
#include "exchange/panel_buttons.h"
#include "exchange/server_links.h"
#include "exchange/server_tables.h"
#include "office/mix_send.h"
#include "office/office_load.h"
#include "office/ui/vema_form.h"
#include "plantlink/queues.h"
#include "plantlink/return_reissue.h"
#include "plantlink/serial_link.h"
#include "plantlink/ticket_issue.h"
#include "plantlink/ui/bp_test_dialog.h"
#include "plantlink/ui/mortar_dialogs.h"
#include "plantlink/ui/queue_grid.h"
#include "records/picker.h"
#include "records/set_send.h"
#include "records/ticket_actions.h"
#include "records/ui/form_requester.h"
#include "records/ui/master_form.h"
#include "reports/ui/layout_renderer.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace fs = std::filesystem;

namespace {

// The last net under every event handler: a failure that no step caught gets the error dialog,
// and the clerk's No there ends the run at once (the marker stays) instead of unwinding through
// the toolkit.
class StationApplication : public QApplication {
 public:
  using QApplication::QApplication;
  keld::Station* station = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const keld::QuitNow&) {
      quit_now();
    } catch (const std::exception& e) {
      if (!station) throw;
      try {
        station->report_error("event", e);
      } catch (const keld::QuitNow&) {
        quit_now();
      }
    }
    return true;
  }

 private:
  void quit_now() {
    if (station) station->state.quit_now = true;
    exit(2);
  }
};

// The console as a form that requests picks: disabled while a picker works for it.
// For the start-up benchmark: with KELD_PAINT_STAMP naming a file, the console's first paint
// after its set-up writes the monotonic clock (nanoseconds) there and ends the run as a quit
// does, so the time from the process start to a console on screen can be taken from outside.
class PaintStamp : public QObject {
 public:
  PaintStamp(QString path, std::function<void()> quit, QObject* parent)
      : QObject(parent), path_(std::move(path)), quit_(std::move(quit)) {}

  static void install(QWidget* console, std::function<void()> quit) {
    const QString path = qEnvironmentVariable("KELD_PAINT_STAMP");
    if (path.isEmpty()) return;
    console->installEventFilter(new PaintStamp(path, std::move(quit), console));
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !done_) {
      done_ = true;
      // After the paint and the flush to the screen that follow it in the same pass.
      QTimer::singleShot(0, this, [this] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        std::ofstream(path_.toStdString()) << ns << '\n';
        quit_();
      });
    }
    return false;
  }

 private:
  QString path_;
  std::function<void()> quit_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // The commands that make a folder, --help and --version need no display.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const keld::CommandLine cl = keld::parse_command_line(args);
  switch (cl.action) {
    case keld::CommandLine::Action::Run:
      break;
    case keld::CommandLine::Action::Help:
      std::printf("%s", keld::help_text().toUtf8().constData());
      return 0;
    case keld::CommandLine::Action::Version:
      std::printf("%s\n", keld::version_line().toUtf8().constData());
      return 0;
    case keld::CommandLine::Action::Refused:
      std::fprintf(stderr, "%s\n", cl.refusal.toUtf8().constData());
      return 2;
    case keld::CommandLine::Action::InitPlant:
    case keld::CommandLine::Action::InitOffice: {
      QCoreApplication core(argc, argv);
      try {
        return cl.action == keld::CommandLine::Action::InitPlant
                   ? keld::init_plant(cl, stdout, stderr)
                   : keld::init_office(cl, stdout, stderr);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n",
                     QString::fromUtf8("폴더를 만들 수 없습니다 (cannot make the folder): ")
                         .toUtf8()
                         .constData(),
                     e.what());
        return 1;
      }
    }
  }

  StationApplication app(argc, argv);
  QApplication::setApplicationName("tarvo");
  keld::install_korean_texts(app);
  keld::ui::keep_title_buttons(app);
  const fs::path working =
      fs::absolute(!cl.plant.isEmpty() ? cl.plant.toStdString() : fs::current_path().string());
  QDir::setCurrent(QString::fromStdString(working.string()));
  QApplication::setFont(QFont("NanumGothic", 9));

  keld::InstallSettings settings = keld::read_install_settings(working);
  keld::console::MainWindow window;
  keld::QtDialogs dialogs(&window);
  // A malformed line may have cut a value the station would otherwise use wrongly (a path, a
  // login): it does not start on a guess.
  if (const QString stop = keld::settings_stop_text(settings); !stop.isEmpty()) {
    std::fprintf(stderr, "%s\n", settings.file_problem.toLocal8Bit().constData());
    dialogs.ok("레미콘 출하관리 시스템", stop, keld::Dialogs::Icon::Stop);
    return 1;
  }
  keld::SystemClock clock;
  keld::Station station(working, settings.drives, {&dialogs, &window, &clock});
  app.station = &station;
  keld::reports::QtTicketPrinter printer(keld::reports::print_options(settings, &window));
  // The panel's letters issue and advance the queues; while a dialog is open they wait.
  keld::plantlink::SerialLink link(
      station,
      {[&] { keld::plantlink::song_prt(station); }, [&] { keld::plantlink::song2_prt(station); },
       [&] { keld::plantlink::up_data(station); }, [&] { keld::plantlink::up2_data(station); }});
  keld::plantlink::HoldingDialogs holding(dialogs, link);
  station.set_services({&holding, &window, &clock, &printer});
  station.state.server_links.v_법인코드 = settings.server.v_법인코드.toStdString();
  station.state.server_links.v_공장코드 = settings.server.v_공장코드.toStdString();

  std::unique_ptr<keld::exchange::ServerLinks> links;
  keld::StartHooks hooks;
  hooks.update_check = [&] {
    keld::UpdateEnv env{working, station.dialogs(), station.clock(), &station.status(), {}};
    keld::sampleappmain(env);
  };
  hooks.maintenance = [&](const std::string& look) {
    keld::MaintenanceEnv env{
        working, station.dialogs(), settings.kinds, settings.designer, {}, {}, {}, {}};
    env.choose_file = [&](const QString& ext) {
      return keld::choose_maintenance_file(&window, QString::fromStdString(working.string()), ext);
    };
    env.run_editor = [](const QString& program, const QStringList& args) {
      return QProcess::execute(program, args) >= 0;
    };
    env.show_structure = [&](const std::string& t) { keld::show_table_structure(&window, t); };
    env.browse = [&](const std::string& t) {
      constexpr int kArea = 62;
      station.areas.close(kArea);
      xbase::Table& table = station.areas.open(kArea, t, "");
      std::vector<keld::BrowseColumn> columns;
      for (int i = 0; i < table.field_count(); ++i) {
        const xbase::FieldDef& f = table.fields()[std::size_t(i)];
        columns.push_back({i, QString::fromStdString(xbase::utf8(f.name)), std::min(f.length, 30)});
      }
      keld::TableBrowse browse(station, kArea, QString::fromStdString(t), columns, "maintenance",
                               &window);
      browse.exec();
      station.areas.close(kArea);
    };
    const QString opened = keld::maintenance_step(env, look);
    if (!opened.isEmpty()) keld::editlog(station, xbase::cp949("edit0 " + opened.toStdString()));
  };
  // An office station ("VEMA") watches the plant's shared tables: it has no server link, no
  // serial line and issues nothing.
  const auto office_station = [&] {
    return xbase::upper(xbase::trim(station.state.station_config.ch_vema)) == "VEMA";
  };
  // A second plant station on this folder is told, not refused: some plants run two on purpose.
  hooks.before_marker = [&] {
    if (office_station()) return;
    const keld::StationConfig& c = station.state.station_config;
    std::string port;
    if (c.com1_use == "1") {
      const int n = int(xbase::val(c.com1_port).to_int());
      port = "COM" + std::to_string(n) + " (" + settings.serial_device(n).toStdString() + ")";
    }
    const std::string warning = keld::other_station_warning(station, port);
    if (warning.empty()) return;
    keld::editlog_at_start(station, xbase::cp949(warning));
    station.dialogs().ok("레미콘 출하관리 시스템", QString::fromStdString(warning),
                         keld::Dialogs::Icon::Exclamation);
  };
  hooks.connect = [&] {
    if (office_station()) return true;
    links = std::make_unique<keld::exchange::ServerLinks>(settings.server);
    return keld::connect_servers(station, *links);
  };
  hooks.disconnect = [&] {
    if (links) links->close();
    links.reset();
  };
  hooks.run_console = [&] {
    if (office_station()) {
      window.show();
      // Without the plant's folder every table behind it would fail on its own: one message
      // names the folder and the settings that lead there.
      if (const std::string problem = keld::office::plant_folder_problem(station);
          !problem.empty()) {
        station.dialogs().ok(
            "레미콘 출하 현황",
            QString::fromStdString(problem) + QString::fromUtf8("\r\r프로그램을 마칩니다."),
            keld::Dialogs::Icon::Stop);
        throw keld::QuitNow{};
      }
      int EXT_CNT = 3;
      keld::office::office_load_step(station, EXT_CNT);
      // A mix-design send that a crash interrupted is finished before the clerk works.
      station.step("mix send journal", [&] { keld::office::complete_mix_sends(station); });
      station.state.picker_protocol.MOLTAL1 = 0;
      keld::records::MasterPickers pickers(station, &window);
      auto* office = new keld::office::vema(station, EXT_CNT, &window);
      office->set_pickers(&pickers, &pickers.requesters());
      office->dorvo_programs = settings.dorvo_programs;
      pickers.after_write = [office] { office->refresh_schedule(); };
      office->on_quit = [&] { app.exit(0); };
      window.setCentralWidget(office);
      station.set_console(office);
      station.status().set_caption("레미콘 출하 현황");
      app.exec();
      station.set_console(nullptr);
      // The pickers' forms go before the console they write into.
      delete window.takeCentralWidget();
      return;
    }
    window.show();
    keld::load_step(station);
    // A station that cannot write its day (a read-only share) does not open as if all were well.
    if (const std::string problem = keld::day_files_problem(station); !problem.empty()) {
      station.dialogs().ok("레미콘 출하관리 시스템",
                           QString::fromStdString(problem) +
                               QString::fromUtf8("\r출하 작업을 할 수 없어 프로그램을 마칩니다."),
                           keld::Dialogs::Icon::Stop);
      throw keld::QuitNow{};
    }
    keld::ServerUpload upload(station, *links);
    auto* console = new keld::console::tarvo(station, &upload, &window);
    console->send_frame = [&](int) { link.data_send(); };
    keld::records::MasterPickers pickers(station, &window);
    keld::records::FormRequester requester(console);
    pickers.requesters().add("tarvo", &requester);
    keld::console::CommandPanelHooks panel;
    panel.set_link = [&](int unit, bool on) { link.set_link(unit, on); };
    panel.line_problem = [&] { return link.line_problem(); };
    const auto panel_env = [&] {
      return keld::exchange::PanelButtonEnv{
          *links,
          keld::exchange::read_panel_settings(
              QString::fromStdString(keld::install_settings_path(working).string())),
          station.session,
          working,
          station.dialogs(),
          [&](const QString& line) { keld::editlog(station, xbase::cp949(line.toStdString())); },
          {},
          &station.state.day_files.ddate,
          &station.state.day_files.START_DATE};
    };
    panel.panel_transfer = [&, panel_env] {
      auto env = panel_env();
      keld::exchange::click_판넬전송(env);
    };
    panel.panel_restore = [&, panel_env] {
      auto env = panel_env();
      keld::exchange::click_판넬복구(env, QString::fromStdString(station.state.day_files.yydate));
    };
    panel.bulk_upload = [&] {
      station.state.work = 1;
      keld::exchange::BulkEnv bulk{
          *links,
          station.session,
          [&](const std::string& stored) { return station.resolve_table(stored); },
          QString::fromStdString(station.state.server_links.v_법인코드),
          QString::fromStdString(station.state.server_links.v_공장코드),
          [&](const QString& title, const QStringList& items) {
            station.dialogs().ok(title, items.join("\r"), keld::Dialogs::Icon::Exclamation);
          },
          [&] { station.dialogs().ok(QString(), "예정완료", keld::Dialogs::Icon::None); }};
      if (keld::exchange::bulk_upload_year(bulk, 2014) < 0) {
        station.dialogs().ok(keld::exchange::server_connect_title(),
                             "출하 서버에 연결할 수 없습니다.", keld::Dialogs::Icon::Stop);
        throw keld::QuitNow{};  // as a failed connection at start: the marker stays
      }
      station.state.work = 0;
    };
    // The mortar and return dialogs hand the focus to the unit's open code cell.
    auto code_entry = [console](int unit) {
      if (keld::plantlink::QueueGrids* q = console->queues()) {
        if (keld::plantlink::QueueGrid* g = q->grid(unit)) g->open_code_entry();
      }
    };
    panel.mortar = [&, code_entry] {
      keld::plantlink::open_mol(station, &pickers, pickers.requesters(), code_entry, console);
    };
    panel.return_load = [&, code_entry] {
      keld::plantlink::open_hoy(station, code_entry, console);
    };
    console->assemble(&pickers, {}, std::move(panel));
    pickers.set_entry_line(console->entry_line());
    keld::console::install_ticket_buttons(*console, station, &pickers, &pickers.requesters(),
                                          settings.designer);
    pickers.after_write = [&] { console->tot_yejung(); };
    console->bp_test = [&] { keld::plantlink::run_bp_test(link, console); };
    // The maintenance chooser, on a right-click of the daily report's button.
    if (auto* report = console->findChild<QPushButton*>("Command10")) {
      report->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(report, &QWidget::customContextMenuRequested, report, [&, console] {
        keld::edit0 chooser(station, settings.kinds, &window);
        chooser.end_run = [&] { app.exit(0); };
        console->setEnabled(false);
        chooser.exec();
        console->setEnabled(true);
      });
    }
    window.setCentralWidget(console);
    window.attach(console);
    station.set_console(console);
    bool quit_now = false;
    console->on_quit = [&] { app.exit(0); };
    // A shutdown (SIGTERM) or a lost session (SIGHUP) ends the run as the quit button does.
    keld::QuitOnSignals quit_on_signals([&] {
      station.state.picker_protocol.LOOK_CODE.clear();
      app.exit(0);
    });
    // Office stations tell a live program from a marker left by a crash by its age.
    QTimer marker;
    QObject::connect(&marker, &QTimer::timeout, [&] { keld::touch_marker(station); });
    marker.start(10000);
    try {
      // An issue that a crash interrupted is finished (or dropped) before anything else runs.
      for (int unit : {1, 2}) {
        station.step("issue journal",
                     [&] { keld::plantlink::recover_issue_journal(station, unit); });
      }
      station.step("ticket journal", [&] { keld::records::recover_ticket_actions(station); });
      station.step("hoycar journal", [&] { keld::plantlink::recover_return_reissue(station); });
      station.step("queue journal", [&] { keld::plantlink::recover_slot_changes(station); });
      station.step("mix send journal", [&] {
        keld::records::complete_plant_set_sends(station, station.working_folder());
      });
      console->setup();
      keld::hint_blank_station_name(station);
      station.step("ocomm1", [&] { link.start(settings); });
      // The box is gone once answered; the message line and the day log keep saying it.
      if (const QString problem = link.line_problem(); !problem.isEmpty()) {
        station.status().set_text8(
            QString::fromUtf8("1호기 통신 포트가 열리지 않았습니다 (이유: 1호기 X, 일지)"));
        keld::editlog(station, xbase::cp949(problem.toStdString()));
      }
      keld::warn_readable_settings(station);
    } catch (const keld::QuitNow&) {
      quit_now = true;
    }
    if (!quit_now) {
      PaintStamp::install(console, [&] { app.exit(0); });
      app.exec();
    }
    marker.stop();
    link.close();
    station.set_console(nullptr);
    window.attach(nullptr);
    delete window.takeCentralWidget();
    if (quit_now || station.state.quit_now) throw keld::QuitNow{};
  };
  const int rc = keld::run_start_loop(station, hooks);
  return rc;
}
