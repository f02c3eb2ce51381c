#include "app/ui/office_station.h"

#include "app/ui/station_application.h"
#include "app/ui/station_shell.h"
#include "office/mix_send.h"
#include "office/office_load.h"
#include "office/ui/vema_form.h"
#include "records/ui/master_form.h"

namespace keld {

OfficeStation::OfficeStation(StationShell& shell) : shell_(shell) {
  Station& station = shell_.station;
  shell_.window.show();
  if (const std::string problem = office::plant_folder_problem(station); !problem.empty()) {
    station.dialogs().ok(
        "레미콘 출하 현황",
        QString::fromStdString(problem) + QString::fromUtf8("\r\r프로그램을 마칩니다."),
        Dialogs::Icon::Stop);
    throw QuitNow{};
  }
  office::office_load_step(station, EXT_CNT);
}

void OfficeStation::recover_interrupted_work() {
  Station& station = shell_.station;
  station.step("mix send journal", [&] { office::complete_mix_sends(station); });
}

void OfficeStation::run() {
  Station& station = shell_.station;
  station.state.picker_protocol.MOLTAL1 = 0;
  records::MasterPickers pickers(station, &shell_.window);
  auto* office = new office::vema(station, EXT_CNT, &shell_.window);
  office->set_pickers(&pickers, &pickers.requesters());
  office->dorvo_programs = shell_.settings.dorvo_programs;
  pickers.after_write = [office] { office->refresh_schedule(); };
  office->on_quit = [this] { shell_.app.exit(0); };
  shell_.window.setCentralWidget(office);
  station.set_console(office);
  station.status().set_caption("레미콘 출하 현황");
  shell_.app.exec();
  station.set_console(nullptr);
  // The pickers' forms go before the console they write into.
  delete shell_.window.takeCentralWidget();
}

}  // namespace keld
