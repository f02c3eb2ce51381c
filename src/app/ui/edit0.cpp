/*
 * Lets the user pick a file kind and request maintenance, and supplies the file chooser and the
 * structure view that the maintenance step can use. Accepting stores the picked look code in the
 * station's state and then calls end_run; the start loop reads that code once the console has
 * returned.
 */
#include "app/ui/edit0.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/maintenance.h"
#include "core/station.h"
#include "core/ui/table_structure.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace keld {

edit0::edit0(Station& station, const MaintenanceKinds& kinds, QWidget* parent)
    : QDialog(parent), station_(station) {
  setObjectName("edit0");
  setWindowTitle("Program Edit.");
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel("확장자 선택", this);
  caption->setObjectName("Label1");
  layout->addWidget(caption);
  auto* row = new QHBoxLayout;
  kinds_group = new QButtonGroup(this);
  kinds_group->setExclusive(true);
  int id = 0;
  for (const ChooserKind& k : chooser_kinds(kinds)) {
    auto* b = new QPushButton(k.caption, this);
    b->setObjectName("Optiongroup1_Option" + QString::number(id + 1));
    b->setCheckable(true);
    // Space picks a kind; Enter anywhere is "수정".
    b->setAutoDefault(false);
    // Ids count up from 0 together with look_codes_, so an id is also the index of its look code:
    // the third button has id 2 and yields look_codes_[2]. Both must be extended in the same turn
    // of the loop.
    kinds_group->addButton(b, id++);
    look_codes_.push_back(k.look_code);
    row->addWidget(b);
  }
  layout->addLayout(row);
  Command1 = new QPushButton("수정", this);
  Command1->setObjectName("Command1");
  Command1->setToolTip("기초자료 관리 나가기!!!");
  Command1->setDefault(true);
  layout->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this, [this] { accept_choice(); });
  if (QAbstractButton* first = kinds_group->button(0)) first->setFocus();
}

void edit0::accept_choice() {
  const int id = kinds_group->checkedId();
  // checkedId is -1 while no button is checked, which gives an empty kind: the stored code is
  // emptied, the dialog is rejected and the run goes on.
  const QString kind = id >= 0 ? look_codes_[std::size_t(id)] : QString();
  station_.state.picker_protocol.LOOK_CODE = kind.toStdString();
  if (kind.isEmpty()) {
    reject();
    return;
  }
  accept();
  // Called last, when the look code is already stored and the dialog is closed.
  if (end_run) end_run();
}

QString choose_maintenance_file(QWidget* parent, const QString& folder, const QString& extension) {
  return choose_file(parent, "Program Edit.", folder, extension);
}

void show_table_structure(QWidget* parent, const std::string& table) {
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, table, xbase::Mode::Shared);
  show_structure(parent, t, QString::fromStdString(table));
}

}  // namespace keld
