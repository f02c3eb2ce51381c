#include "app/ui/station_shell.h"

#include <QDir>
#include <QFont>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/maintenance.h"
#include "app/server_connect.h"
#include "app/ui/edit0.h"
#include "app/ui/station_application.h"
#include "app/update_check.h"
#include "core/day_log.h"
#include "core/ui/table_browse.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld {

namespace {

// The panel's letters issue and advance the queues; while a dialog is open they wait.
plantlink::PanelActions panel_actions(Station& station) {
  return {
      [&station] { plantlink::song_prt(station); }, [&station] { plantlink::song2_prt(station); },
      [&station] { plantlink::up_data(station); }, [&station] { plantlink::up2_data(station); }};
}

}  // namespace

StationShell::StationShell(StationApplication& app_, std::filesystem::path working_)
    : app(app_),
      working(std::move(working_)),
      settings(read_install_settings(working)),
      dialogs(&window),
      station(working, settings.drives, {&dialogs, &window, &clock}),
      printer(reports::print_options(settings, &window)),
      link(station, panel_actions(station)),
      holding(dialogs, link) {
  app.station = &station;
  station.set_services({&holding, &window, &clock, &printer});
  station.state.server_links.v_법인코드 = settings.server.v_법인코드.toStdString();
  station.state.server_links.v_공장코드 = settings.server.v_공장코드.toStdString();
}

StationShell::~StationShell() { app.station = nullptr; }

bool StationShell::settings_readable() {
  const QString stop = settings_stop_text(settings);
  if (stop.isEmpty()) return true;
  std::fprintf(stderr, "%s\n", settings.file_problem.toLocal8Bit().constData());
  dialogs.ok("레미콘 출하관리 시스템", stop, Dialogs::Icon::Stop);
  return false;
}

bool StationShell::office_station() const {
  return xbase::upper(xbase::trim(station.state.station_config.ch_vema)) == "VEMA";
}

StartHooks StationShell::start_hooks() {
  StartHooks hooks;
  hooks.update_check = [this] { check_for_update(); };
  hooks.maintenance = [this](const std::string& look) { open_maintenance(look); };
  hooks.before_marker = [this] { warn_of_another_plant_station(); };
  hooks.connect = [this] { return connect_to_servers(); };
  hooks.disconnect = [this] { close_server_links(); };
  return hooks;
}

void StationShell::check_for_update() {
  UpdateEnv env{working, station.dialogs(), station.clock(), &station.status(), {}};
  sampleappmain(env);
}

void StationShell::open_maintenance(const std::string& look) {
  MaintenanceEnv env{working, station.dialogs(), settings.kinds, settings.designer, {}, {}, {}, {}};
  env.choose_file = [this](const QString& ext) {
    return choose_maintenance_file(&window, QString::fromStdString(working.string()), ext);
  };
  env.run_editor = [](const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) >= 0;
  };
  env.show_structure = [this](const std::string& t) { show_table_structure(&window, t); };
  env.browse = [this](const std::string& t) { browse_table(t); };
  const QString opened = maintenance_step(env, look);
  if (!opened.isEmpty()) editlog(station, xbase::cp949("edit0 " + opened.toStdString()));
}

void StationShell::browse_table(const std::string& t) {
  constexpr int kArea = 62;
  station.areas.close(kArea);
  xbase::Table& table = station.areas.open(kArea, t, "");
  std::vector<BrowseColumn> columns;
  for (int i = 0; i < table.field_count(); ++i) {
    const xbase::FieldDef& f = table.fields()[std::size_t(i)];
    columns.push_back({i, QString::fromStdString(xbase::utf8(f.name)), std::min(f.length, 30)});
  }
  TableBrowse browse(station, kArea, QString::fromStdString(t), columns, "maintenance", &window);
  browse.exec();
  station.areas.close(kArea);
}

// A second plant station on this folder is told, not refused: some plants run two on purpose.
void StationShell::warn_of_another_plant_station() {
  if (office_station()) return;
  const StationConfig& c = station.state.station_config;
  std::string port;
  if (c.com1_use == "1") {
    const int n = int(xbase::val(c.com1_port).to_int());
    port = "COM" + std::to_string(n) + " (" + settings.serial_device(n).toStdString() + ")";
  }
  const std::string warning = other_station_warning(station, port);
  if (warning.empty()) return;
  editlog_at_start(station, xbase::cp949(warning));
  station.dialogs().ok("레미콘 출하관리 시스템", QString::fromStdString(warning),
                       Dialogs::Icon::Exclamation);
}

bool StationShell::connect_to_servers() {
  if (office_station()) return true;
  links = std::make_unique<exchange::ServerLinks>(settings.server);
  return connect_servers(station, *links);
}

void StationShell::close_server_links() {
  if (links) links->close();
  links.reset();
}

}  // namespace keld
