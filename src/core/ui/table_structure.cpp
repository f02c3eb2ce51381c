/*
 * Helpers for looking at a table: a file picker, a modal read-only list of a table's fields, and a
 * column list covering each field in table order, in the form the browse window takes. They keep
 * no state between calls.
 */
#include "core/ui/table_structure.h"

#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "xbase/codepage.h"
#include "xbase/table.h"

namespace keld {

QString choose_file(QWidget* parent, const QString& title, const QString& folder,
                    const QString& extension) {
  QFileDialog dialog(parent, title, folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // "dbf" becomes "*.dbf *.DBF", so both spellings are listed where file names are case-sensitive.
  dialog.setNameFilter(extension == "*" ? "*" : "*." + extension + " *." + extension.toUpper());
  dialog.setLabelText(QFileDialog::FileName, "화일이름(N)");
  dialog.setLabelText(QFileDialog::Accept, "확인");
  // Cancelling gives an empty string, which the caller must check for.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

void show_structure(QWidget* parent, const xbase::Table& t, const QString& title) {
  // The dialog lives on the stack and owns the layout and grid, so they are freed when exec() has
  // returned and the function ends.
  QDialog dialog(parent);
  dialog.setObjectName("table_structure");
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new QTableWidget(t.field_count(), 4, &dialog);
  grid->setHorizontalHeaderLabels({"필드명", "형식", "길이", "소수"});
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < t.field_count(); ++i) {
    const xbase::FieldDef& f = t.fields()[std::size_t(i)];
    grid->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(xbase::utf8(f.name))));
    // The type's enum value is itself a character code and is shown as that letter.
    grid->setItem(i, 1, new QTableWidgetItem(QString(QChar(char(f.type)))));
    grid->setItem(i, 2, new QTableWidgetItem(QString::number(f.length)));
    grid->setItem(i, 3, new QTableWidgetItem(QString::number(f.decimals)));
  }
  grid->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid);
  dialog.resize(420, 480);
  dialog.exec();
}

std::vector<BrowseColumn> all_columns(const xbase::Table& table) {
  std::vector<BrowseColumn> columns;
  for (int i = 0; i < table.field_count(); ++i) {
    const xbase::FieldDef& f = table.fields()[std::size_t(i)];
    // A one-character field still shows its name.
    const int width = std::max(f.length, int(f.name.size()));
    // A one-character field with a ten-byte name gets width 10; a field of length 200 is held to
    // 30.
    columns.push_back({i, QString::fromStdString(xbase::utf8(f.name)), std::min(width, 30)});
  }
  return columns;
}

}  // namespace keld
