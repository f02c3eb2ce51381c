#include "app/maintenance.h"

#include <QFileInfo>

namespace keld {

namespace fs = std::filesystem;

std::vector<ChooserKind> chooser_kinds(const MaintenanceKinds& k) {
  const auto kind = [](const QString& ext) { return ChooserKind{ext.toUpper(), ext.toUpper()}; };
  return {kind(k.forms),   kind(k.programs),        kind(k.tables),
          kind(k.reports), ChooserKind{"ETC", "*"}, kind(k.classes)};
}

namespace {

// A chosen file must lie in the plant's working folder: the chooser cannot be used to open, or
// hand to an editor, files of the rest of the machine.
bool inside(const fs::path& folder, const QString& file) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  const fs::path f = fs::weakly_canonical(fs::path(file.toStdString()), ec);
  if (ec) return false;
  auto r = root.begin();
  auto p = f.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == f.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace

QString maintenance_step(MaintenanceEnv& env, const std::string& look_code) {
  QString kind = QString::fromStdString(look_code).trimmed();
  if (kind.isEmpty()) kind = env.kinds.forms.toUpper();
  const auto editor = [&](const QStringList& args) {
    if (env.editor.isEmpty()) {
      env.dialogs.ok("Program Edit.",
                     "편집기가 설정되어 있지 않습니다. (keld.ini [maintenance] designer)",
                     Dialogs::Icon::Exclamation);
      return false;
    }
    return env.run_editor && env.run_editor(env.editor, args);
  };
  if (kind.compare(env.kinds.classes, Qt::CaseInsensitive) == 0) {
    editor({});
    return env.editor;
  }
  const QString file = env.choose_file ? env.choose_file(kind == "*" ? "*" : kind.toLower()) : "";
  if (file.isEmpty()) return QString();
  if (!inside(env.working_folder, file)) {
    env.dialogs.ok("Program Edit.", file + "\r작업 폴더 밖의 화일은 열 수 없습니다.",
                   Dialogs::Icon::Exclamation);
    return QString();
  }
  // The kind of the chosen file is its name's last suffix, whatever the folders are called.
  const QString ext = QFileInfo(file).suffix();
  const auto is = [&](const QString& k) { return ext.compare(k, Qt::CaseInsensitive) == 0; };
  if (is(env.kinds.tables)) {
    if (env.show_structure) env.show_structure(file.toStdString());
    if (env.browse) env.browse(file.toStdString());
    return file;
  }
  const bool known = is(env.kinds.forms) || is(env.kinds.programs) || is(env.kinds.reports) ||
                     is(env.kinds.classes);
  editor({file});
  if (!known) env.dialogs.ok(QString(), "기타", Dialogs::Icon::None);
  return file;
}

}  // namespace keld
