// The office console's schedule-work controls in an offscreen window, pressed from the keyboard
// as a clerk would: what they show, where the keys go, and that the totals and the refresh keep
// still while the work is on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "core/areas.h"
#include "core/station.h"
#include "office/office_fixture.h"
#include "office/ui/o_vema_form.h"
#include "office/ui/office_gui.h"
#include "office/ui/vema_form.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

QApplication& gui() { return keldtest::office_gui(); }

// Enter, as the clerk presses a button.
void press(QPushButton* b) {
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Return);
}

TEST(OfficeScheduleWork, TheButtonsShowOnlyWhereSchedulesMayBeEntered) {
  gui();
  for (const char* yejung : {"Y", "N", ""}) {
    SCOPED_TRACE(yejung);
    keldtest::OfficePlant o;
    o.station().state.station_config.YYEJUNG = yejung;
    keld::office::vema v(o.station(), o.EXT_CNT);
    v.show();
    keld::office::ScheduleWork& w = *v.schedule_work;
    for (QPushButton* b : {w.Command4, w.Command5, w.Command6}) {
      EXPECT_EQ(b->isVisible(), std::string(yejung) == "Y") << b->objectName().toStdString();
    }
    EXPECT_FALSE(w.steps_frame->isVisible());
    EXPECT_FALSE(w.Label11->isVisible());
    EXPECT_TRUE(w.Command7->text().isEmpty());
    EXPECT_FALSE(w.Command7->icon().isNull());
    EXPECT_EQ(v.findChild<QPushButton*>("Command4"), w.Command4);
  }
}

TEST(OfficeScheduleWork, AClerksRoadThroughTheDaysKeepsTheTotalsAndTheRefreshStill) {
  gui();
  keldtest::OfficePlant o;
  keld::Station& station = o.station();
  station.state.station_config.YYEJUNG = "Y";
  xbase::Table& ye = station.areas.at(keld::area::kSchedule);
  ye.append({{"CODE", 1}, {"YE", *xbase::Decimal::parse("30")}});
  const fs::path today_ye = fs::weakly_canonical(ye.path());
  const fs::path today_so = fs::weakly_canonical(station.areas.at(keld::area::kTicket).path());
  const xbase::Date tomorrow = station.today().add_days(1);
  const xbase::Date after = station.today().add_days(2);

  keld::office::vema v(station, o.EXT_CNT);
  v.show();
  QApplication::setActiveWindow(&v);
  keld::office::ScheduleWork& w = *v.schedule_work;
  ASSERT_EQ(v.Text3->text().trimmed(), "30.00");

  press(w.Command4);
  EXPECT_EQ(station.state.work, 1);
  EXPECT_EQ(v.Text5->text(), " --- 익일 예정 작업중--- ");
  EXPECT_TRUE(w.Label11->isVisible());
  EXPECT_EQ(w.Label11->text(), QString::fromStdString(tomorrow.text()) + " 예정작업중");
  EXPECT_TRUE(w.steps_frame->isVisible());
  EXPECT_TRUE(v.Grid3->hasFocus());
  EXPECT_EQ(v.Grid3->model()->rowCount(), 0);  // tomorrow's new, empty schedule
  // The figures are still today's, and the 30-second refresh leaves them so.
  EXPECT_EQ(v.Text3->text().trimmed(), "30.00");
  v.tick_refresh();
  EXPECT_EQ(v.Text3->text().trimmed(), "30.00");
  EXPECT_TRUE(v.Text5->text().endsWith(" --- 예정 작업중--- "));

  // From the grid, Tab walks the buttons left to right to the next-day step.
  for (QWidget* next : {static_cast<QWidget*>(w.Command4), static_cast<QWidget*>(w.Command5),
                        static_cast<QWidget*>(w.Command6), static_cast<QWidget*>(w.Command8),
                        static_cast<QWidget*>(w.Command7)}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // the grid has no rows to walk
    EXPECT_EQ(QApplication::focusWidget(), next)
        << next->objectName().toStdString() << " "
        << QApplication::focusWidget()->objectName().toStdString();
  }
  QTest::keyClick(w.Command7, Qt::Key_Space);
  EXPECT_EQ(w.Label11->text(), QString::fromStdString(after.text()) + " 예정작업중");
  EXPECT_TRUE(v.Grid3->hasFocus());
  const std::string so_after = "SO" + after.yymmdd() + ".DBF";
  EXPECT_EQ(fs::path(station.areas.at(keld::area::kTicket).path()).filename(), so_after);
  press(w.Command8);
  EXPECT_EQ(w.Label11->text(), QString::fromStdString(tomorrow.text()) + " 예정작업중");

  // Closing the past-days review ends the work: the label and the steps go as in monitoring, the
  // day shown stays and the next refresh recounts it.
  const std::string shown = station.areas.at(keld::area::kSchedule).path();
  v.findChild<QPushButton*>("Command2")->click();
  keld::office::o_vema* review = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* r = dynamic_cast<keld::office::o_vema*>(top)) review = r;
  }
  ASSERT_NE(review, nullptr);
  review->wait_collected();
  QTest::keyClick(review, Qt::Key_Escape);  // and Yes
  QApplication::processEvents();
  EXPECT_EQ(station.state.work, 0);
  EXPECT_EQ(station.areas.at(keld::area::kSchedule).path(), shown);
  v.tick_refresh();
  EXPECT_EQ(v.Text3->text().trimmed(), "0.00");
  EXPECT_FALSE(w.Label11->isVisible());
  EXPECT_FALSE(w.steps_frame->isVisible());

  press(w.Command5);
  EXPECT_EQ(station.state.work, 1);
  EXPECT_EQ(w.Label11->text(), "금일 예정작업중");
  EXPECT_FALSE(w.steps_frame->isVisible());
  EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kSchedule).path()), today_ye);
  EXPECT_EQ(v.Grid3->model()->rowCount(), 1);
  EXPECT_TRUE(v.Grid3->hasFocus());

  press(w.Command4);
  press(w.Command7);
  press(w.Command6);
  EXPECT_EQ(station.state.work, 0);
  EXPECT_EQ(v.Text5->text(), " --- 예정 작업 완료 --- ");
  EXPECT_FALSE(w.Label11->isVisible());
  EXPECT_FALSE(w.steps_frame->isVisible());
  EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kSchedule).path()), today_ye);
  EXPECT_EQ(fs::weakly_canonical(station.areas.at(keld::area::kTicket).path()), today_so);
  EXPECT_TRUE(v.Grid3->hasFocus());
  // The review's quit asked its question; nothing else was asked or went wrong.
  EXPECT_EQ(o.dialogs.shown, QStringList{"종료 확인| 종료하시겠습니까?"});
}

}  // namespace
