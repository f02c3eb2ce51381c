#pragma once
// What the maintenance windows share: the file chooser for a table, the read-only view of a
// table's fields (there is no table designer here), and browse columns over every field.
#include <QString>
#include <vector>

#include "core/ui/table_browse.h"

class QWidget;

namespace xbase {
class Table;
}

namespace keld {

// The file chooser ("화일이름(N)", "확인") over `folder`, filtered by an extension ("*": every
// file). Empty when nothing was chosen.
QString choose_file(QWidget* parent, const QString& title, const QString& folder,
                    const QString& extension);

// The fields of an open table, read only; returns when the window closes.
void show_structure(QWidget* parent, const xbase::Table& table, const QString& title);

// One browse column per field, as wide as the field or its name (at most 30 characters).
std::vector<BrowseColumn> all_columns(const xbase::Table& table);

}  // namespace keld
