// The places of the forms' controls, pinned: every named control's kind, place, caption, whether
// it shows and takes input, and the order Tab visits them, checked against the recorded layouts
// under form_layouts/. A change of place is a change the clerk sees; when it is meant, record the
// layouts again with KELD_RECORD_LAYOUTS=1 and read the difference before committing it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/report_fixture.h"
#include "common/station_fixture.h"
#include "console/ui/command_panel.h"
#include "console/ui/tarvo_form.h"
#include "core/areas.h"
#include "data/load_step.h"
#include "office/office_fixture.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "records/ticket_day_fixture.h"
#include "records/ui/car_disp_form.h"
#include "records/ui/master_form.h"
#include "reports/ui/rview.h"

namespace {

namespace fs = std::filesystem;

// Qt's own parts of a control (viewports, scroll bars) are the toolkit's, not the form's.
bool own(const QWidget* w) {
  // A widget without a name is left out too, so a new control is pinned only once it has an object
  // name.
  const QString n = w->objectName();
  return !n.isEmpty() && !n.startsWith("qt_");
}

QString caption(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    // The clock moves; its boxes are pinned by place only.
    return w->objectName().startsWith("Clock") ? QString() : e->text();
  }
  return {};
}

// Gives one line for the form, one for each named widget below it at any depth, then the tab line.
// Places are relative to the parent, so moving a group box changes its own line and not those of
// the controls inside it.
std::string layout_of(QWidget* form) {
  std::ostringstream out;
  // The form is not shown by pin, so isVisible would be false for its controls; isVisibleTo asks
  // whether a control would show if the form did.
  const auto line = [&](QWidget* w) {
    const QRect r = w->geometry();
    out << w->objectName().toStdString() << ' ' << w->metaObject()->className() << " parent="
        << (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : "-") << ' '
        << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height()
        << (w->isVisibleTo(form) ? "" : " hidden") << (w->isEnabled() ? "" : " disabled")
        << " \"" << caption(w).toStdString() << "\"\n";
  };
  line(form);
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (own(w)) line(w);
  }
  out << "tab:";
  QWidget* w = form;
  // The focus chain is a ring that leads back to the form, which ends the walk; the guard bounds
  // it should the form not come round again.
  for (int guard = 0; guard < 2000; ++guard) {
    w = w->nextInFocusChain();
    if (!w || w == form) break;
    // TabFocus is tested as a bit, so strong and wheel focus count and click focus alone does not.
    // Hidden and disabled controls stay in this list; their state is on their own lines.
    if (form->isAncestorOf(w) && own(w) && (w->focusPolicy() & Qt::TabFocus)) {
      out << ' ' << w->objectName().toStdString();
    }
  }
  out << '\n';
  return out.str();
}

// Either records the layout and checks nothing, or compares it with the recorded one. A missing
// file ends only this function, not the calling test, so callers still reach their clean-up.
void pin(const std::string& name, QWidget* form) {
  const std::string now = layout_of(form);
  const fs::path file = fs::path(KELD_SOURCE_DIR) / "tests/office/ui/form_layouts" / (name + ".txt");
  // Just the presence of the variable counts: a value of 0 records as well.
  if (std::getenv("KELD_RECORD_LAYOUTS")) {
    std::ofstream(file, std::ios::binary) << now;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  const std::string pinned((std::istreambuf_iterator<char>(in)), {});
  // Line by line, so a failure names the control that moved.
  std::istringstream a(pinned), b(now);
  std::string la, lb;
  int n = 0;
  while (true) {
    // Both sides are read before either result is tested, which keeps them in step. When one text
    // runs out first its line is empty and so differs from the other's.
    const bool ga = static_cast<bool>(std::getline(a, la));
    const bool gb = static_cast<bool>(std::getline(b, lb));
    ++n;
    if (!ga && !gb) break;
    EXPECT_EQ(la, lb) << name << " line " << n;
    // One control more or less shifts the lines after it, so only the first difference is
    // reported.
    if (la != lb) break;
  }
}

class PlantForms : public keldtest::TicketDay {
 protected:
  // Qt needs its application before the first widget, and this runs before the test bodies that
  // build the forms.
  PlantForms() { keldtest::office_gui(); }
};

TEST_F(PlantForms, ConsoleWithItsCommandPanel) {
  struct Case {
    const char* name;
    const char* bpan;
    const char* com1;
    const char* com2;
    bool bulk;
  };
  // Both cases share one station, so each sets all three settings and leaves nothing over from the
  // case before.
  for (const Case& c : {Case{"tarvo_one_unit", "1", "1", "0", false},
                        Case{"tarvo_two_units_bulk", "2", "1", "1", true}}) {
    SCOPED_TRACE(c.name);
    auto& cfg = station->state.station_config;
    cfg.BPan = c.bpan;
    cfg.com1_use = c.com1;
    cfg.COM2_USE = c.com2;
    const fs::path bulk = station->working_folder() / "test2.txt";
    // The temporary stream closes at the end of the statement, so the empty file is on disk before
    // the console is built. It is removed after the pin.
    if (c.bulk) std::ofstream(bulk) << "";
    keld::console::tarvo console(*station, nullptr);
    console.assemble(nullptr, {}, keld::console::CommandPanelHooks{});
    pin(c.name, &console);
    if (c.bulk) fs::remove(bulk);
  }
}

TEST_F(PlantForms, TicketList) {
  station->state.station_config.ch_vema = "KELD";
  station->areas.at(10).go(1);
  QWidget console_window;
  // The parent's name is part of the form's line, so the window is given one.
  console_window.setObjectName("console");
  auto* w = new keld::records::car_disp(*station, &console_window, {});
  pin("car_disp", w);
  // Deleted by hand while the parent window and the station still stand.
  delete w;
}

TEST_F(PlantForms, Masters) {
  station->state.station_config.ch_vema = "KELD";
  keld::records::Requesters forms;
  using keld::records::MasterKind;
  for (auto [kind, name] : {std::pair{MasterKind::Customer, "master_customer"},
                            std::pair{MasterKind::Site, "master_site"},
                            std::pair{MasterKind::Truck, "master_truck"},
                            std::pair{MasterKind::Mix, "master_mix"},
                            std::pair{MasterKind::Aggregate, "master_aggregate"},
                            std::pair{MasterKind::Cement, "master_cement"}}) {
    SCOPED_TRACE(name);
    keld::records::MasterDialog f(*station, kind, forms, nullptr);
    pin(name, &f);
  }
}

TEST(OfficeForms, OfficeConsole) {
  keldtest::office_gui();
  keldtest::OfficePlant o;
  keld::office::vema v(o.station(), o.EXT_CNT);
  pin("vema", &v);
}

class ReportForms : public keldtest::StationTest {
 protected:
  ReportForms() { keldtest::office_gui(); }
};

TEST_F(ReportForms, ReportViewer) {
  keldtest::write_report_fixture(plant);
  auto& f = station->state.day_files;
  f.yydate = "2024.03.03";
  f.lcSJfname = keld::Paths::day_file(keld::DayFile::Tickets, keldtest::fixture_day(3));
  f.lcYJfname = keld::Paths::day_file(keld::DayFile::Schedule, keldtest::fixture_day(3));
  QWidget opener;
  opener.setObjectName("opener");
  auto* form = keld::reports::open_plant_report(*station, &opener);
  ASSERT_NE(form, nullptr);
  pin("rview", form);
  // The form is closed while the opener, a local declared before it, is still alive.
  form->quit();
}

}  // namespace
