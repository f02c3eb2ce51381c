/*
 * Puts three ticket buttons on the console's message row and opens the ticket, register and
 * vehicle windows from them and from the grids. install_ticket_buttons() needs the command panel,
 * so it runs after the console's assemble(). A click sets the issue mode in the station's state
 * where the window needs one, then calls an open function, which hands its form hooks for opening
 * further windows and for returning to the console. What must happen after a form, such as giving
 * the focus back or updating the print group, hangs on the form's destruction or on its closing
 * hook, because the open functions return while the form is still up.
 */
#include "console/ui/ticket_buttons.h"

#include <QPointer>
#include <QTimer>

#include "console/schedule.h"
#include "console/truck_trips.h"
#include "console/ui/command_panel.h"
#include "console/ui/schedule_grid.h"
#include "console/ui/tarvo_form.h"
#include "console/ui/trip_grid.h"
#include "core/station.h"
#include "plantlink/ui/hoycar_dialog.h"
#include "records/station_set.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/o_keld_form.h"
#include "records/ui/sujung_form.h"
#include "records/ui/vema_song_form.h"

namespace keld::console {

namespace {

// The editor's "미리보기" changes the print setting for good: the console's print group shows it
// once the editor has closed.
void follow_print_setting(tarvo& console, Station& station, QWidget* editor) {
  // Waits for the editor to be destroyed, so a form that is merely hidden changes nothing. The
  // console is the connection's context, which ends the connection if the console goes first.
  QObject::connect(editor, &QObject::destroyed, &console, [&console, &station] {
    if (CommandPanel* panel = console.command_panel()) {
      const bool on = station.state.print_settings.송장인쇄 == 1;
      // With the setting at 0 and print_on still checked, print_off gets checked; buttons that
      // already agree are left alone.
      if (panel->print_on->isChecked() != on)
        (on ? panel->print_on : panel->print_off)->setChecked(true);
    }
  });
}

// The focus comes back to the button that opened a form once the form has gone; the form's own
// close hands the console to the schedule first, and a form opened from it (the return-load
// dialog) takes the keys after it.
void back_to_button(QWidget* form, QPushButton* button) {
  // A form that was not opened leaves the focus alone.
  if (!form || !button) return;
  QObject::connect(form, &QObject::destroyed, button, [button] {
    // The zero timer puts this off until the event loop runs again, after the form's own closing
    // steps have moved the focus. With the button as context, nothing runs once the button is
    // gone.
    QTimer::singleShot(0, button, [button] {
      if (button->isVisible() && button->isEnabled()) button->setFocus(Qt::OtherFocusReason);
    });
  });
}

}  // namespace

// Shared by Command6, the right-click on Command4 and the ticket manager's register hook.
QWidget* open_water_register(Station& station, QWidget* owner, Pickers* pickers) {
  return records::o_keld::open(station, owner, pickers);
}

// The active set goes in as a function, so it is looked up in the station whenever the editor asks
// and not fixed at opening.
QWidget* open_ticket_editor(Station& station, QWidget* owner, Pickers* pickers,
                            records::Requesters* requesters, const QString& designer) {
  auto* form = new records::vema_song(station, owner, pickers, requesters,
                                      [&station] { return records::station_set(station); });
  form->designer_program = designer;
  form->show();
  form->activateWindow();
  return form;
}

QWidget* open_sujung(tarvo& console, Station& station, Pickers* pickers,
                     records::Requesters* requesters, const QString& designer) {
  // Set before the form is built, so the form finds the mode from its first step on. Command8 sets
  // it back to 0.
  station.state.issue_modes.수정발행 = 1;
  records::SujungHooks hooks;
  hooks.active_set = [&station] { return records::station_set(station); };
  hooks.open_return_dialog = [&station, &console] {
    // The dialog belongs to the console and not to the ticket manager, so it can outlast that
    // form.
    auto* d = new plantlink::hoycar(station, &console);
    QObject::connect(d, &QDialog::finished, &console, [&console] {
      console.activateWindow();
      console.focus_after_issue(1);
    });
    // open() returns at once, so the way back to the schedule hangs on the finished signal above.
    d->open();
  };
  // The hook runs long after this function has returned, so the pointers and the designer name are
  // copied; console and station are references and must outlive the form.
  hooks.open_editor = [&console, &station, pickers, requesters, designer](QWidget* owner) {
    follow_print_setting(console, station,
                         open_ticket_editor(station, owner, pickers, requesters, designer));
  };
  hooks.open_register = [&station, pickers](QWidget* owner) {
    open_water_register(station, owner, pickers);
  };
  auto* form = new records::sujung(station, &console, pickers, requesters, std::move(hooks));
  form->show();
  form->activateWindow();
  return form;
}

QWidget* open_car_disp(tarvo& console, Station& station, Pickers* pickers,
                       records::Requesters* requesters) {
  // Puts work area 10, the schedule, on the cursor's record before the window is built. A RECPOS
  // of 0 names no row and leaves the area where it stands.
  if (const auto r = station.state.picker_protocol.RECPOS) station.areas.at(10).go(r);
  records::CarDispHooks hooks;
  hooks.active_set = [&station] { return records::station_set(station); };
  hooks.open_editor = [&station, pickers, requesters](QWidget*) {
    return open_ticket_editor(station, nullptr, pickers, requesters);
  };
  hooks.open_return_dialog = [&station](QWidget* window) {
    auto* d = new plantlink::hoycar(station, window);
    d->open();
  };
  hooks.after_close = [&console, &station](long long code) {
    records::TicketActions a(station);
    // RECPOS has to be set before refresh(), which puts the cursor on it. A ticket without a
    // schedule row gives 0, and the cursor's old record is kept.
    if (const std::uint32_t r = a.schedule_row_of(code)) station.state.picker_protocol.RECPOS = r;
    if (ScheduleGrid* g = console.schedule()) {
      g->refresh();
      const QModelIndex cur = g->Grid3->currentIndex();
      // Same row, but in the remark column, where the right-click that opens this window is made.
      if (cur.isValid()) g->Grid3->setCurrentIndex(g->model->index(cur.row(), col::kRemark));
      g->Grid3->setFocus();
    }
  };
  station.state.form_handles.CDIS_name = "car_disp";
  auto* w = new records::car_disp(station, &console, std::move(hooks));
  w->show();
  w->activateWindow();
  w->Grid1->setFocus();
  return w;
}

QWidget* open_car_disp1(tarvo& console, Station& station, const std::string& cno) {
  std::string name;
  if (TripGrid* t = console.trips()) {
    // A negative row means the truck is not in the trip grid; the window then opens with an empty
    // name.
    const int r = find_truck_row(t->model->rows(), cno);
    if (r >= 0) name = t->model->rows()[std::size_t(r)].name;
  }
  station.state.form_handles.CDIS_name = "car_disp1";
  auto* w = new records::car_disp1(station, &console, cno, name);
  w->show();
  w->activateWindow();
  w->Grid1->setFocus();
  return w;
}

TicketButtons install_ticket_buttons(tarvo& console, Station& station, Pickers* pickers,
                                     records::Requesters* requesters, QString designer) {
  TicketButtons b;
  CommandPanel* panel = console.command_panel();
  // Without a command panel no button is made and none of the grids' windows are connected.
  if (!panel) return b;
  // On the message line's row, before the re-send caption: the command panel's second row is
  // taken by the link and print groups and the plant constants.
  const QWidget* resend = console.findChild<QWidget*>("Text44");
  // Three steps of 80 to the left of the re-send caption. With the fallback 784 the buttons stand
  // at 544, 624 and 704, and the last one ends at 780.
  const int x0 = (resend ? resend->x() : 784) - 3 * 80;
  if (auto* text8 = console.findChild<QWidget*>("Text8")) {
    // Ends 4 pixels before the first button: with x0 at 544 the width is 472 and the right edge
    // 540.
    text8->setGeometry(68, 686, x0 - 4 - 68, 24);
  }
  auto button = [&](const char* name, const char* text, int x) {
    auto* p = new QPushButton(QString::fromUtf8(text), &console);
    p->setObjectName(name);
    p->setGeometry(x, 686, 76, 24);
    // Enter presses it as Space does.
    p->setAutoDefault(true);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    p->show();
    return p;
  };
  b.Command7 = button("Command7", "송장관리", x0);
  b.Command8 = button("Command8", "임의발행", x0 + 80);
  b.Command6 = button("Command6", "물차현황", x0 + 160);
  // The button is captured as a pointer of its own, because b is a local that is gone by the time
  // of a click.
  QObject::connect(b.Command7, &QPushButton::clicked, &console,
                   [&console, &station, pickers, requesters, designer, button7 = b.Command7] {
                     guarded(station, "Command7", [&] {
                       back_to_button(open_sujung(console, station, pickers, requesters, designer),
                                      button7);
                     });
                   });
  // With this policy a right-click emits the signal used below, which starts the schedule's
  // renumbering.
  b.Command7->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(b.Command7, &QWidget::customContextMenuRequested, &console, [&console] {
    if (ScheduleGrid* g = console.schedule()) g->begin_renumber();
  });
  QObject::connect(b.Command8, &QPushButton::clicked, &console,
                   [&console, &station, pickers, requesters, designer, button8 = b.Command8] {
                     // Both modes are set before the editor opens, so a 수정발행 left at 1 by the
                     // ticket manager does not carry over.
                     station.state.issue_modes.임의발행 = 1;
                     station.state.issue_modes.수정발행 = 0;
                     guarded(station, "Command8", [&] {
                       QWidget* editor =
                           open_ticket_editor(station, &console, pickers, requesters, designer);
                       follow_print_setting(console, station, editor);
                       back_to_button(editor, button8);
                     });
                   });
  QObject::connect(b.Command6, &QPushButton::clicked, &console,
                   [&console, &station, pickers, button6 = b.Command6] {
                     guarded(station, "Command6", [&] {
                       back_to_button(open_water_register(station, &console, pickers), button6);
                     });
                   });
  // In the console's Tab chain right after the schedule grid, before the exchanges of the same
  // row (the command panel put those there).
  if (ScheduleGrid* g = console.schedule()) {
    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back: Grid3, Command7, Command8, Command6, Command16.
    QWidget::setTabOrder(g->Grid3, b.Command7);
    QWidget::setTabOrder(b.Command7, b.Command8);
    QWidget::setTabOrder(b.Command8, b.Command6);
    QWidget::setTabOrder(b.Command6, panel->Command16);
  }
  station.state.form_handles.O_KELD = "o_keld";
  if (ScheduleGrid* g = console.schedule()) {
    // No button takes the focus back here: the window's after_close hook returns it to the
    // schedule.
    g->open_vehicle_status = [&console, &station, pickers, requesters] {
      guarded(station, "car_disp", [&] { open_car_disp(console, station, pickers, requesters); });
    };
  }
  if (TripGrid* t = console.trips()) {
    t->open_truck_window = [&console, &station](const std::string& cno) {
      guarded(station, "car_disp1", [&] { open_car_disp1(console, station, cno); });
    };
    t->open_truck_manager = [&station, pickers] {
      guarded(station, "Label10", [&] { open_truck_manager(station, pickers); });
    };
  }
  // "지난일자보기"'s right-click opens the same register.
  if (QPushButton* past = panel->Command4) {
    past->setContextMenuPolicy(Qt::CustomContextMenu);
    // The focus returns to this button and not to Command6, although both open the same register.
    QObject::connect(
        past, &QWidget::customContextMenuRequested, &console, [&console, &station, pickers, past] {
          guarded(station, "Command4",
                  [&] { back_to_button(open_water_register(station, &console, pickers), past); });
        });
  }
  return b;
}

}  // namespace keld::console
