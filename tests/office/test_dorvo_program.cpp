// The outside program of a unit's hand-off: only a program file given by its path runs, with the
// hand-off's table as its one argument and no shell between; anything else is told, not run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/temp_folder.h"
#include "office/dorvo_program.h"

namespace {

namespace fs = std::filesystem;
using keld::office::start_dorvo_program;

// The temporary stream closes at the end of its statement, so the script is complete on disk
// before its mode is set or anything starts it. The chmod sets the mode outright, whatever the
// umask: 0700 can be run by its owner, 0600 leaves a file that exists but can't be executed.
void write_program(const fs::path& path, const std::string& body, bool executable = true) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), executable ? 0700 : 0600);
}

// A file that can't be opened reads as an empty string, so a caller that must tell missing from
// empty checks for the file first.
std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DorvoProgram, OnlyAnExecutableFileByItsPathIsStartedWithTheTableAsItsOneArgument) {
  keldtest::TempFolder tmp;
  fs::create_directories(tmp.path() / "bin");
  // A program beside the working folder, reached by "../" or a link.
  const std::string beside = tmp.path().filename().string() + "-outside";
  // A sibling of the temporary folder, named after it: for /tmp/x it is /tmp/x-outside, which
  // "../x-outside/prog.sh" reaches from the working folder.
  const fs::path outside = tmp.path().parent_path() / beside;
  fs::create_directories(outside);
  write_program(outside / "prog.sh", "exit 0\n");
  // The link lies inside bin and only its target is outside, so the path's text alone doesn't show
  // that it leaves the folder.
  fs::create_symlink(outside / "prog.sh", tmp.path() / "bin" / "link");
  const QString up = QString::fromStdString("../" + beside + "/prog.sh");
  // Starts inside the folder: the first ".." cancels "bin", the second steps out of the working
  // folder.
  const QString back = QString::fromStdString("bin/../../" + beside + "/prog.sh");
  write_program(tmp.path() / "bin" / "dorvo", "exit 0\n");
  write_program(tmp.path() / "plain", "exit 0\n", false);
  // This table is never created; only the path handed to the starter is compared.
  const std::string table = (tmp.path() / "imsi" / "DORVO1.DBF").string();
  struct Case {
    const char* what;
    std::map<int, QString> programs;
    int unit;
    bool starter_ok;
    bool started;
    const char* problem;  // part of the message, "" for none
    QString run;          // the program given to the starter, "" when it must not be asked
  } cases[] = {
      {"nothing set", {}, 1, true, false, "", ""},
      {"only the other unit's", {{2, "bin/dorvo"}}, 1, true, false, "", ""},
      {"a relative path under the working folder",
       {{1, "bin/dorvo"}},
       1,
       true,
       true,
       "",
       QString::fromStdString((tmp.path() / "bin" / "dorvo").string())},
      {"an absolute path, unit 2",
       {{2, QString::fromStdString((tmp.path() / "bin" / "dorvo").string())}},
       2,
       true,
       true,
       "",
       QString::fromStdString((tmp.path() / "bin" / "dorvo").string())},
      {"a missing program", {{1, "bin/nothing"}}, 1, true, false, "[office] dorvo1", ""},
      {"a file that is not a program", {{1, "plain"}}, 1, true, false, "plain", ""},
      {"a folder", {{1, "bin"}}, 1, true, false, "실행할 프로그램이 없습니다", ""},
      {"a shell line", {{1, "bin/dorvo; touch hacked"}}, 1, true, false, "dorvo1", ""},
      {"a name to look up elsewhere", {{1, "sh"}}, 1, true, false, "dorvo1", ""},
      {"a relative path out of the working folder",
       {{1, up}}, 1, true, false, "작업 폴더 밖의 프로그램", ""},
      {"a relative path that comes back out", {{1, back}}, 1, true, false,
       "작업 폴더 밖의 프로그램", ""},
      {"a link out of the working folder", {{1, "bin/link"}}, 1, true, false,
       "작업 폴더 밖의 프로그램", ""},
      {"a start that fails",
       {{1, "bin/dorvo"}},
       1,
       false,
       false,
       "시작하지 못했습니다",
       QString::fromStdString((tmp.path() / "bin" / "dorvo").string())},
  };
  for (const Case& c : cases) {
    QString program;
    QStringList arguments;
    bool asked = false;
    // The lambda takes the place of a real process start: it records what it was asked to run, and
    // its return value plays the success or failure of the start.
    const auto r = start_dorvo_program(c.programs, c.unit, tmp.path(), table,
                                       [&](const QString& p, const QStringList& a) {
                                         asked = true;
                                         program = p;
                                         arguments = a;
                                         return c.starter_ok;
                                       });
    EXPECT_EQ(r.started, c.started) << c.what;
    // Every string contains the empty string, so a case that expects no message needs its own
    // check for emptiness.
    if (*c.problem)
      EXPECT_TRUE(r.problem.contains(QString::fromUtf8(c.problem)))
          << c.what << ": " << r.problem.toStdString();
    else
      EXPECT_TRUE(r.problem.isEmpty()) << c.what << ": " << r.problem.toStdString();
    // Being asked and having started differ: in "a start that fails" the starter is called, yet
    // started stays false.
    EXPECT_EQ(asked, !c.run.isEmpty()) << c.what;
    if (asked) {
      EXPECT_EQ(program, c.run) << c.what;
      // Comparing the whole list also catches an extra argument or a table path split in two.
      EXPECT_EQ(arguments, QStringList{QString::fromStdString(table)}) << c.what;
    }
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "hacked"));
  // This folder lies beside the temporary one, not in it, so it is removed separately.
  fs::remove_all(outside);
}

TEST(DorvoProgram, TheProgramRunsWithoutAShellAndGetsThePathAsItStands) {
  keldtest::TempFolder tmp;
  const fs::path out = tmp.path() / "out.txt";
  // The script writes its argument count and first argument to out.tmp, then renames it, so
  // out.txt never appears half written to the loop that polls for it.
  write_program(tmp.path() / "dorvo",
                "printf '%s\\n' \"$#\" \"$1\" > '" + (tmp.path() / "out.tmp").string() + "'\nmv '" +
                    (tmp.path() / "out.tmp").string() + "' '" + out.string() + "'\n");
  // A plant path with a blank and shell syntax in it stays one literal argument.
  const std::string table = (tmp.path() / "a b" / "$(touch hacked); DORVO1.DBF").string();
  // No starter is passed here, so the script is really run.
  const auto r = start_dorvo_program({{1, "dorvo"}}, 1, tmp.path(), table);
  ASSERT_TRUE(r.started) << r.problem.toStdString();
  // The program is not waited for; its output appears once it has run.
  for (int i = 0; i < 500 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The wait gives up after 500 pauses of 20 ms, about 10 seconds.
  ASSERT_TRUE(fs::exists(out));
  // The leading 1 is the script's argument count: the blank and the semicolon split nothing, and
  // "$(touch hacked)" arrives unexpanded.
  EXPECT_EQ(read_all(out), "1\n" + table + "\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "hacked"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "hacked"));
}

}  // namespace
