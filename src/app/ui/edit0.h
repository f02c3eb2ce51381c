#pragma once
// The maintenance chooser "Program Edit." and the windows of the maintenance step: the file
// chooser, the read-only view of a table's structure.
#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>

#include "app/install_settings.h"

namespace keld {

class Station;

class edit0 : public QDialog {
 public:
  edit0(Station& station, const MaintenanceKinds& kinds, QWidget* parent);

  // "수정": a chosen kind goes into LOOK_CODE and ends the run (end_run); none chosen closes the
  // chooser and the opener is enabled again.
  void accept_choice();
  std::function<void()> end_run;

  QButtonGroup* kinds_group = nullptr;
  QPushButton* Command1 = nullptr;  // "수정"

 private:
  Station& station_;
  std::vector<QString> look_codes_;
};

// The file chooser of the maintenance step, over the working folder.
QString choose_maintenance_file(QWidget* parent, const QString& folder, const QString& extension);
// The fields of a table, read only.
void show_table_structure(QWidget* parent, const std::string& table);

}  // namespace keld
