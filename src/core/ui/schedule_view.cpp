/*
 * Sets the selection, editing, header, scroll bar and colour settings of a table view handed in by
 * the caller, and keeps no state of its own.
 */
#include "core/ui/schedule_view.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

namespace keld {

void style_schedule_view(QTableView& view) {
  view.setSelectionMode(QAbstractItemView::NoSelection);
  view.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                       QAbstractItemView::EditKeyPressed);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.horizontalHeader()->setSectionsClickable(true);
  // Qt's minimum section size depends on the style and would widen a column meant to be narrower.
  view.horizontalHeader()->setMinimumSectionSize(1);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(20);
  view.verticalHeader()->setFixedWidth(12);  // the record selector
  view.viewport()->setToolTip(
      "마우스를 공란에 놓고 좌측 마우스를 더블 클릭 하면 예정이 추가 됩니다!!!");
  // palette() returns a const reference, so a copy is changed and set back.
  QPalette p = view.palette();
  p.setColor(QPalette::Base, QColor(128, 128, 128));
  view.setPalette(p);
}

}  // namespace keld
