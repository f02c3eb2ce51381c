#pragma once
// The console's ticket buttons in the command panel: "송장관리" (Command7, its right-click the
// schedule's renumbering box), "임의발행" (Command8) and "물차현황" (Command6), and the forms they
// open with the hand-offs between them.
#include <QPushButton>
#include <string>

namespace keld {
class Station;
class Pickers;
namespace records {
class Requesters;
}
}  // namespace keld

namespace keld::console {

class tarvo;

struct TicketButtons {
  QPushButton *Command7 = nullptr, *Command8 = nullptr, *Command6 = nullptr;
};

// Run once after tarvo::assemble. `requesters` names the forms that pickers disable and fill.
// `designer`: the settings' program that opens a layout for editing.
TicketButtons install_ticket_buttons(tarvo& console, Station& station, Pickers* pickers,
                                     records::Requesters* requesters, QString designer = {});

// The forms as the buttons open them (also for tests).
QWidget* open_sujung(tarvo& console, Station& station, Pickers* pickers,
                     records::Requesters* requesters, const QString& designer = {});
// The ticket editor over SONG3_PRT in the mode the caller set; `owner` is disabled meanwhile.
QWidget* open_ticket_editor(Station& station, QWidget* owner, Pickers* pickers,
                            records::Requesters* requesters, const QString& designer = {});
QWidget* open_water_register(Station& station, QWidget* owner, Pickers* pickers);
// The vehicle windows: the schedule's current row (car_disp), the truck `cno` (car_disp1).
QWidget* open_car_disp(tarvo& console, Station& station, Pickers* pickers,
                       records::Requesters* requesters);
QWidget* open_car_disp1(tarvo& console, Station& station, const std::string& cno);

}  // namespace keld::console
