#pragma once
// The mix-design set editor: set <n> in a table browse window, every quantity typed in place.
// The plant console's set box opens mixbrow2, the office console's mixbrow1; both hold their
// caller until the clerk closes the window.
#include <QWidget>
#include <memory>

#include "core/ui/table_browse.h"

namespace keld {
class Station;
}

namespace keld::records {

// The editor's window over set `digit`, opened in area 24 (see open_set_for_editing); the caller
// runs it and calls close_set_editing afterwards.
std::unique_ptr<TableBrowse> make_set_editor(Station& station, int digit, bool plant,
                                             QWidget* parent = nullptr);

// Opens, runs and closes the editor; failures go to the error dialog.
void mixbrow2(Station& station, int digit, QWidget* parent = nullptr);
void mixbrow1(Station& station, int digit, QWidget* parent = nullptr);

}  // namespace keld::records
