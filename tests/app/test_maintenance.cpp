// The maintenance step: which kind opens what, and files outside the plant folder refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "app/maintenance.h"
#include "core/services.h"

namespace keld {
namespace {

// Collects what the hooks were called with; a list left empty proves that its hook never ran.
struct Opened {
  QStringList chooser_filters, editor_runs, structures, browses;
};

struct MaintenanceCase {
  const char* look_code;
  const char* chosen;  // relative to the plant folder; "" nothing chosen; "/abs" outside
  const char* filter;  // what the chooser was asked for ("" when it never opened)
  const char* editor;  // "<program>|<args>" or ""
  bool table;          // structure view and browse
  // Exact text of the one dialog, "" for none; "refused" is a marker of this test that selects the
  // check for the message about files outside the folder.
  const char* message;
};

TEST(Maintenance, EachKindOpensWhatItShould) {
  const MaintenanceCase cases[] = {
      {"LAY", "print/SONG10.lay", "lay", "stub-editor|print/SONG10.lay", false, ""},
      {"", "forms/a.scx", "scx", "stub-editor|forms/a.scx", false, ""},  // empty: forms
      {"DBF", "madbf/CARNO.DBF", "dbf", "", true, ""},
      {"*", "a.b/notes", "*", "stub-editor|a.b/notes", false, "|기타"},  // no suffix
      {"*", "a.b/notes.txt", "*", "stub-editor|a.b/notes.txt", false, "|기타"},
      {"VCX", "", "", "stub-editor|", false, ""},  // classes: the editor without a file
      {"PRG", "", "prg", "", false, ""},           // nothing chosen
      {"*", "/etc/passwd", "*", "", false, "refused"},
      {"*", "../outside.txt", "*", "", false, "refused"},
  };
  for (const MaintenanceCase& c : cases) {
    QTemporaryDir dir;
    // The root is later cut off the editor's arguments as plain text, so its spelling has to match
    // the paths passed on; a temporary folder reached through a symbolic link could differ.
    const QString root = QDir(dir.path()).canonicalPath();
    // Only the folders are made; the test never creates the chosen files themselves.
    for (const char* d : {"print", "forms", "madbf", "a.b"}) QDir(root).mkpath(d);
    SilentDialogs dialogs;
    Opened o;
    MaintenanceEnv env{
        std::filesystem::path(root.toStdString()), dialogs, {}, "stub-editor", {}, {}, {}, {}};
    env.choose_file = [&](const QString& ext) {
      // Recorded before the empty return, so a chooser closed without a choice still counts as
      // opened, as in the PRG case.
      o.chooser_filters << ext;
      const QString chosen = c.chosen;
      if (chosen.isEmpty()) return QString();
      // An absolute choice is passed on unchanged. "../outside.txt" becomes root/../outside.txt,
      // which begins with the root's text and still lies outside it.
      return chosen.startsWith('/') ? chosen : root + "/" + chosen;
    };
    env.run_editor = [&](const QString& program, const QStringList& args) {
      QStringList rel;
      // The loop copies each argument because replace changes the string in place. For the LAY
      // case root/print/SONG10.lay is reduced to print/SONG10.lay and recorded as
      // "stub-editor|print/SONG10.lay"; a run without arguments is recorded as "stub-editor|".
      for (QString a : args) rel << a.replace(root + "/", "");
      o.editor_runs << program + "|" + rel.join(' ');
      return true;
    };
    env.show_structure = [&](const std::string& t) { o.structures << QString::fromStdString(t); };
    env.browse = [&](const std::string& t) { o.browses << QString::fromStdString(t); };

    maintenance_step(env, c.look_code);
    const std::string label = std::string(c.look_code) + " " + c.chosen;
    // An empty expectation stands for an empty list, not for a list holding one empty text.
    EXPECT_EQ(o.chooser_filters, c.filter[0] ? QStringList{c.filter} : QStringList{}) << label;
    EXPECT_EQ(o.editor_runs, c.editor[0] ? QStringList{c.editor} : QStringList{}) << label;
    EXPECT_EQ(o.structures.size(), c.table ? 1 : 0) << label;
    EXPECT_EQ(o.browses.size(), c.table ? 1 : 0) << label;
    if (std::string(c.message) == "refused") {
      // ASSERT rather than EXPECT, since the next line reads the first element.
      ASSERT_EQ(dialogs.shown.size(), 1) << label;
      EXPECT_TRUE(dialogs.shown[0].contains("작업 폴더 밖의 화일은 열 수 없습니다.")) << label;
    } else {
      EXPECT_EQ(dialogs.shown, c.message[0] ? QStringList{c.message} : QStringList{}) << label;
    }
  }
}

TEST(Maintenance, TheChooserOffersSixKindsFromTheSettings) {
  MaintenanceKinds k;
  k.reports = "frx";
  QStringList captions, codes;
  // ETC is the one kind whose caption and code differ: its code is "*".
  for (const ChooserKind& c : chooser_kinds(k)) captions << c.caption, codes << c.look_code;
  EXPECT_EQ(captions, (QStringList{"SCX", "PRG", "DBF", "FRX", "ETC", "VCX"}));
  EXPECT_EQ(codes, (QStringList{"SCX", "PRG", "DBF", "FRX", "*", "VCX"}));
}

TEST(Maintenance, WithoutAnEditorItSaysSo) {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  MaintenanceEnv env{
      std::filesystem::path(dir.path().toStdString()), dialogs, {}, "", {}, {}, {}, {}};
  // The choice lies inside the folder, so the empty editor name is what stops this step.
  env.choose_file = [&](const QString&) { return dir.filePath("x.lay"); };
  // Fails the test if it is called at all.
  env.run_editor = [](const QString&, const QStringList&) {
    ADD_FAILURE() << "no editor to run";
    return false;
  };
  maintenance_step(env, "LAY");
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_TRUE(dialogs.shown[0].contains("편집기가 설정되어 있지 않습니다"));
}

}  // namespace
}  // namespace keld
