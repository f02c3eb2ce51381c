#include "app/ui/plant_station.h"

#include <QPushButton>
#include <chrono>
#include <fstream>
#include <functional>

#include "app/ui/edit0.h"
#include "app/ui/station_application.h"
#include "app/ui/station_shell.h"
#include "console/ui/entry_line.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/ticket_buttons.h"
#include "core/day_log.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/return_reissue.h"
#include "plantlink/ticket_issue.h"
#include "plantlink/ui/bp_test_dialog.h"
#include "plantlink/ui/mortar_dialogs.h"
#include "plantlink/ui/queue_grid.h"
#include "records/set_send.h"
#include "records/ticket_actions.h"
#include "xbase/codepage.h"

namespace keld {

namespace {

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

void open_plant_day(StationShell& shell) {
  Station& station = shell.station;
  shell.window.show();
  load_step(station);
  if (const std::string problem = day_files_problem(station); !problem.empty()) {
    station.dialogs().ok("레미콘 출하관리 시스템",
                         QString::fromStdString(problem) +
                             QString::fromUtf8("\r출하 작업을 할 수 없어 프로그램을 마칩니다."),
                         Dialogs::Icon::Stop);
    throw QuitNow{};
  }
}

PlantStation::PlantStation(StationShell& shell)
    : shell_(shell),
      station_(shell.station),
      upload_(shell.station, *shell.links),
      console_(new console::tarvo(shell.station, &upload_, &shell.window)),
      pickers_(shell.station, &shell.window),
      requester_(console_) {
  console_->send_frame = [this](int) { shell_.link.data_send(); };
  pickers_.requesters().add("tarvo", &requester_);
  console_->assemble(&pickers_, {}, panel_hooks());
  pickers_.set_entry_line(console_->entry_line());
  console::install_ticket_buttons(*console_, station_, &pickers_, &pickers_.requesters(),
                                  shell_.settings.designer);
  pickers_.after_write = [this] { console_->tot_yejung(); };
  console_->bp_test = [this] { plantlink::run_bp_test(shell_.link, console_); };
  add_maintenance_menu();
  shell_.window.setCentralWidget(console_);
  shell_.window.attach(console_);
  station_.set_console(console_);
  console_->on_quit = [this] { shell_.app.exit(0); };
  // A shutdown (SIGTERM) or a lost session (SIGHUP) ends the run as the quit button does.
  quit_on_signals_.emplace([this] {
    station_.state.picker_protocol.LOOK_CODE.clear();
    shell_.app.exit(0);
  });
  start_heartbeat();
}

PlantStation::~PlantStation() {
  marker_.stop();
  shell_.link.close();
  station_.set_console(nullptr);
  shell_.window.attach(nullptr);
  delete shell_.window.takeCentralWidget();
}

void PlantStation::recover_interrupted_work() {
  for (int unit : {1, 2}) {
    station_.step("issue journal", [&] { plantlink::recover_issue_journal(station_, unit); });
  }
  station_.step("ticket journal", [&] { records::recover_ticket_actions(station_); });
  station_.step("hoycar journal", [&] { plantlink::recover_return_reissue(station_); });
  station_.step("queue journal", [&] { plantlink::recover_slot_changes(station_); });
  station_.step("mix send journal",
                [&] { records::complete_plant_set_sends(station_, station_.working_folder()); });
}

void PlantStation::run() {
  set_up_console();
  PaintStamp::install(console_, [this] { shell_.app.exit(0); });
  shell_.app.exec();
  if (station_.state.quit_now) throw QuitNow{};
}

void PlantStation::set_up_console() {
  console_->setup();
  hint_blank_station_name(station_);
  station_.step("ocomm1", [&] { shell_.link.start(shell_.settings); });
  // The box is gone once answered; the message line and the day log keep saying it.
  if (const QString problem = shell_.link.line_problem(); !problem.isEmpty()) {
    station_.status().set_text8(
        QString::fromUtf8("1호기 통신 포트가 열리지 않았습니다 (이유: 1호기 X, 일지)"));
    editlog(station_, xbase::cp949(problem.toStdString()));
  }
  warn_readable_settings(station_);
}

// Office stations tell a live program from a marker left by a crash by its age.
void PlantStation::start_heartbeat() {
  QObject::connect(&marker_, &QTimer::timeout, [this] { touch_marker(station_); });
  marker_.start(10000);
}

console::CommandPanelHooks PlantStation::panel_hooks() {
  console::CommandPanelHooks panel;
  panel.set_link = [this](int unit, bool on) { shell_.link.set_link(unit, on); };
  panel.line_problem = [this] { return shell_.link.line_problem(); };
  panel.panel_transfer = [this] {
    auto env = panel_env();
    exchange::click_판넬전송(env);
  };
  panel.panel_restore = [this] {
    auto env = panel_env();
    exchange::click_판넬복구(env, QString::fromStdString(station_.state.day_files.yydate));
  };
  panel.bulk_upload = [this] { bulk_upload(); };
  panel.mortar = [this] {
    plantlink::open_mol(
        station_, &pickers_, pickers_.requesters(), [this](int unit) { open_code_entry(unit); },
        console_);
  };
  panel.return_load = [this] {
    plantlink::open_hoy(
        station_, [this](int unit) { open_code_entry(unit); }, console_);
  };
  return panel;
}

exchange::PanelButtonEnv PlantStation::panel_env() {
  return exchange::PanelButtonEnv{
      *shell_.links,
      exchange::read_panel_settings(
          QString::fromStdString(install_settings_path(shell_.working).string())),
      station_.session,
      shell_.working,
      station_.dialogs(),
      [this](const QString& line) { editlog(station_, xbase::cp949(line.toStdString())); },
      {},
      &station_.state.day_files.ddate,
      &station_.state.day_files.START_DATE};
}

void PlantStation::bulk_upload() {
  station_.state.work = 1;
  exchange::BulkEnv bulk{
      *shell_.links,
      station_.session,
      [this](const std::string& stored) { return station_.resolve_table(stored); },
      QString::fromStdString(station_.state.server_links.v_법인코드),
      QString::fromStdString(station_.state.server_links.v_공장코드),
      [this](const QString& title, const QStringList& items) {
        station_.dialogs().ok(title, items.join("\r"), Dialogs::Icon::Exclamation);
      },
      [this] { station_.dialogs().ok(QString(), "예정완료", Dialogs::Icon::None); }};
  if (exchange::bulk_upload_year(bulk, 2014) < 0) {
    station_.dialogs().ok(exchange::server_connect_title(), "출하 서버에 연결할 수 없습니다.",
                          Dialogs::Icon::Stop);
    throw QuitNow{};  // as a failed connection at start: the marker stays
  }
  station_.state.work = 0;
}

// The mortar and return dialogs hand the focus to the unit's open code cell.
void PlantStation::open_code_entry(int unit) {
  if (plantlink::QueueGrids* q = console_->queues()) {
    if (plantlink::QueueGrid* g = q->grid(unit)) g->open_code_entry();
  }
}

// The maintenance chooser, on a right-click of the daily report's button.
void PlantStation::add_maintenance_menu() {
  auto* report = console_->findChild<QPushButton*>("Command10");
  if (report == nullptr) return;
  report->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(report, &QWidget::customContextMenuRequested, report, [this] {
    edit0 chooser(station_, shell_.settings.kinds, &shell_.window);
    chooser.end_run = [this] { shell_.app.exit(0); };
    console_->setEnabled(false);
    chooser.exec();
    console_->setEnabled(true);
  });
}

}  // namespace keld
