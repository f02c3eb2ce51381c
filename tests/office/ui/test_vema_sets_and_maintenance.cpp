// The office console's set box and its hidden maintenance on the maker's label, in an offscreen
// window: the set editor opened on the chosen set, the station settings browsed and read again,
// a plant table's structure shown and the table browsed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "core/areas.h"
#include "core/config.h"
#include "core/station.h"
#include "core/ui/table_browse.h"
#include "office/office_fixture.h"
#include "office/office_maintenance.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace {

namespace fs = std::filesystem;

// Drives the console form through real key presses and widget signals, then checks the form, the
// station state and the tables on disk. The tests share one application but build their own plant
// and station, and they finish the settings before the form is constructed, because the form takes
// its initial look from them. The windows opened here are modal, so the action that opens one does
// not return until it closes. Work inside a window is therefore queued first through when_shown,
// which stores what it saw in locals, and the assertions follow once the action has returned.
QApplication& gui() { return keldtest::office_gui(); }

// Runs `fn` on the window `name` under `parent` once it is shown (a modal exec is running).
void when_shown(QWidget* parent, const QString& name, std::function<void(QDialog*)> fn,
                int tries = 300) {
  // The modal window's own event loop fires this timer. The lambda copies its arguments, so they
  // outlive the call, but parent is a bare pointer and must live as long as the polling. 300 tries
  // at 10 ms give about three seconds.
  QTimer::singleShot(10, [=] {
    auto* d = parent->findChild<QDialog*>(name);
    if (d && d->isVisible()) {
      fn(d);
    } else if (tries > 0) {
      // When the tries run out nothing fails here and fn is simply never called, so callers start
      // their locals at values that a run would change.
      when_shown(parent, name, fn, tries - 1);
    }
  });
}

// Changes only the table on disk. The station's settings in memory follow when Com_Ini reads it,
// so call this first.
void set_dong(keld::Station& station, const char* dong) {
  xbase::Table etc = xbase::Table::open(station.session, station.resolve_table("madbf\\etc.dbf"),
                                        xbase::Mode::Exclusive);
  etc.go_top();
  etc.replace("DONG", std::string(dong));
}

// Exact match on the header text, first hit wins; -1 when no column has it.
int column_of(QAbstractItemModel* m, const QString& header) {
  for (int c = 0; c < m->columnCount(); ++c) {
    if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == header) return c;
  }
  return -1;
}

TEST(OfficeSets, TheSetBoxListsTenSetsAndHidesWithTheMixFunctions) {
  gui();
  struct Case {
    const char* dong;
    // Only "N" hides the controls; a blank setting counts as "Y".
    bool shown;
  } cases[] = {{"Y", true}, {" ", true}, {"N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dong);
    keldtest::OfficePlant o;
    keld::Station& station = o.station();
    set_dong(station, c.dong);
    keld::Com_Ini(station);
    keld::office::vema v(station, o.EXT_CNT);
    // The form is never shown in this test, so isVisible would be false for all three; isVisibleTo
    // asks whether they would appear with it.
    EXPECT_EQ(v.Combo3->isVisibleTo(&v), c.shown);
    EXPECT_EQ(v.Label_Combo3->isVisibleTo(&v), c.shown);
    EXPECT_EQ(v.Command3->isVisibleTo(&v), c.shown);
    EXPECT_EQ(v.Label_Combo3->text(), "배합설정");
    if (!c.shown) continue;
    ASSERT_EQ(v.Combo3->count(), 10);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(v.Combo3->itemText(n), QString("%1 번배합").arg(n));
    EXPECT_EQ(v.Combo3->currentText(), "0 번배합");
  }
}

TEST(OfficeSets, ChoosingASetOpensItsEditorAndTheScheduleGridHasTheKeysAfter) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  set_dong(station, "Y");
  keld::Com_Ini(station);
  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  QApplication::setActiveWindow(&v);
  // Starting on the box makes the later check on the grid prove that focus moved.
  v.Combo3->setFocus();
  QApplication::processEvents();

  QString title;
  std::string set_file;
  bool held = false;
  when_shown(&v, "mixbrow", [&](QDialog* d) {
    title = d->windowTitle();
    // Read while the editor is open, to see which file the area holds at that moment.
    set_file = fs::path(station.areas.at(keld::area::kSet).path()).filename().string();
    held = true;
    QTest::keyClick(d, Qt::Key_Escape);
  });
  // The clerk opens the list, goes down to "3 번배합" and takes it.
  v.Combo3->showPopup();
  QApplication::processEvents();
  QWidget* list = v.Combo3->view();
  // Three steps down from row 0 land on row 3, the set whose file is MDESIGN3.DBF.
  for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();

  EXPECT_TRUE(held);
  EXPECT_TRUE(title.contains(" 3 번 배합재료량 직접입력")) << title.toStdString();
  EXPECT_EQ(xbase::upper(set_file), "MDESIGN3.DBF");
  EXPECT_EQ(v.Combo3->currentText(), "3 번배합");
  // Closed: the set stays in area 24 under its own name, and the keys are back on the grid.
  EXPECT_EQ(xbase::upper(station.areas.alias_of(keld::area::kSet)), "MDESIGN3");
  // The form's own focus widget is known even while the form is inactive; the application-wide one
  // is checked after activating it again.
  EXPECT_EQ(v.focusWidget(), v.Grid3);
  QApplication::setActiveWindow(&v);
  EXPECT_EQ(QApplication::focusWidget(), v.Grid3);
}

TEST(OfficeMaintenance, TheSettingsLineOpensTheSettingsAndTheyAreReadBackAfterTheBrowse) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  keld::StationConfig& c = station.state.station_config;
  // The added suffix shows that the label need only begin with the settings line.
  c.nname_tel = xbase::cp949((keld::office::settings_line() + " 본사").toStdString());
  // The browse writes "DOS" to PRT_INI below, yet this value must still be "1" afterwards: the
  // print settings are not read again.
  station.state.print_settings.prt_use = "1";
  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  ASSERT_FALSE(v.Combo3->isVisibleTo(&v));  // the plant folder's settings hide the mix functions
  v.tick_monitor();                         // the label shows the station text now
  ASSERT_TRUE(v.Label12->text().startsWith(keld::office::settings_line()));
  ASSERT_EQ(v.Label12->contextMenuPolicy(), Qt::CustomContextMenu);
  station.areas.select(keld::area::kSchedule);

  // -1 can't be mistaken for a work flag of 0 or 1, so it also reveals a callback that never ran.
  int work_during = -1;
  when_shown(&v, "etc", [&](QDialog* d) {
    work_during = station.state.work;
    auto* browse = static_cast<keld::TableBrowse*>(d);
    QAbstractItemModel* m = browse->model;
    m->setData(m->index(0, column_of(m, "NAME_TEL")), QString("새마을레미콘 출하실"), Qt::EditRole);
    m->setData(m->index(0, column_of(m, "DONG")), QString("Y"), Qt::EditRole);
    m->setData(m->index(0, column_of(m, "PRT_INI")), QString("DOS"), Qt::EditRole);
    QTest::keyClick(d, Qt::Key_Escape);
  });
  emit v.Label12->customContextMenuRequested(QPoint(2, 2));

  EXPECT_EQ(work_during, 1);
  EXPECT_EQ(xbase::utf8(c.nname_tel), "새마을레미콘 출하실");
  EXPECT_EQ(c.dDONG, "Y");
  EXPECT_EQ(station.state.print_settings.prt_use, "1");
  EXPECT_FALSE(v.Combo3->isVisibleTo(&v));  // until the next start
  EXPECT_EQ(station.state.work, 0);
  EXPECT_EQ(station.areas.selected(), keld::area::kSchedule);
  EXPECT_FALSE(station.areas.used(keld::office::kMaintenanceArea));
  // The next toggle shows the new station text.
  v.tick_monitor();
  // The label alternates between two texts, so it takes two ticks to come round to the station
  // text again.
  v.tick_monitor();
  EXPECT_EQ(v.Label12->text(), "새마을레미콘 출하실");
}

TEST(OfficeMaintenance, TheMakersLineOpensAChosenTableItsStructureThenItsBrowse) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  // The office's own truck table: the plant's is held by the console.
  const fs::path carno = o.office / "madbf" / "CARNO.DBF";
  {
    xbase::Table t = xbase::Table::open(station.session, carno.string(), xbase::Mode::Shared);
    // Only CNO is filled, so a name found at the end must have come from the browse.
    t.append({{"CNO", std::string("0012")}});
  }
  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  ASSERT_EQ(v.Label12->text(), keld::office::maker_line());
  station.areas.select(keld::area::kTruck);
  // Stands in for the file chooser and answers with the office's table.
  v.maintenance_windows.choose_table = [&] { return carno.string(); };

  int fields = -1, work_during = -1;
  bool editable = true, browsed = false;
  when_shown(&v, "table_structure", [&](QDialog* d) {
    auto* grid = d->findChild<QTableWidget*>();
    fields = grid ? grid->rowCount() : -1;
    editable = grid && grid->editTriggers() != QAbstractItemView::NoEditTriggers;
    // Queued before the structure window is rejected, because the browse opens only after that
    // window closes.
    when_shown(&v, "maintenance", [&](QDialog* b) {
      browsed = true;
      work_during = station.state.work;
      QAbstractItemModel* m = static_cast<keld::TableBrowse*>(b)->model;
      m->setData(m->index(0, column_of(m, "NAME")), QString("박기사"), Qt::EditRole);
      QTest::keyClick(b, Qt::Key_Escape);
    });
    d->reject();
  });
  emit v.Label12->customContextMenuRequested(QPoint(2, 2));

  ASSERT_FALSE(o.dialogs.shown.isEmpty());
  // The text before the bar is empty; after it comes the number of the area selected above.
  EXPECT_EQ(o.dialogs.shown.first(), "|" + QString::number(keld::area::kTruck));
  EXPECT_EQ(fields, 3);
  EXPECT_FALSE(editable);
  EXPECT_TRUE(browsed);
  EXPECT_EQ(work_during, 1);
  EXPECT_EQ(station.state.work, 0);
  EXPECT_EQ(station.areas.selected(), keld::area::kTruck);
  // Opened afresh so that the name is read from the table file, not from the browse's model.
  xbase::Table trucks = xbase::Table::open(station.session, carno.string(), xbase::Mode::Shared);
  trucks.go_top();
  EXPECT_EQ(xbase::utf8(xbase::trim(trucks.text("NAME"))), "박기사");
}

}  // namespace
