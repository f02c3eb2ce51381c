// keld.ini in its documented format: every value byte for byte, ";" comments and double quotes as
// the README gives them, a malformed line named with its file and line, and the files the old
// writer made still read the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <fstream>
#include <regex>

#include "common/temp_folder.h"
#include "core/error.h"
#include "core/ini_file.h"

namespace {

using keld::IniFile;

// The name "keld.ini" is only a label here: no file is opened, and a test that checks how a
// message names its file calls IniFile::parse with a path of its own.
IniFile parse(const char* text) { return IniFile::parse(QByteArray(text), "keld.ini"); }

// Unquoted, a value ends at the first ";" and loses the blanks around it. Quoted, it ends at a
// quote with nothing but blanks or a comment after it, so k="pa"ss" keeps the quote before the s
// and gives pa"ss, and k=""" gives a single quote. A quote further inside an unquoted value is
// plain text, as in a"b.
TEST(IniFile, ValuesAreKeptByteForByte) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"k=/mnt/plant, main", "/mnt/plant, main"},  // a comma is no list
      {"k=/srv/pdf,2026", "/srv/pdf,2026"},
      {"k=pa,ss", "pa,ss"},
      {"k=TDS_Version=7.4", "TDS_Version=7.4"},
      {"k=C:\\plant\\x", "C:\\plant\\x"},  // a backslash is no escape
      {"k=@at", "@at"},
      {"k=a\"b", "a\"b"},
      {"k=#5", "#5"},
      {"k=  padded   ; a comment", "padded"},
      {"k=plain;comment", "plain"},
      {"k=", ""},
      {"k=   ; only a comment", ""},
      {"k=\"pa;ss\"", "pa;ss"},
      {"k=\"TDS_Version=7.4;ClientCharset=UTF-8\"   ; quoted", "TDS_Version=7.4;ClientCharset=UTF-8"},
      {"k=\"  blanks kept  \"", "  blanks kept  "},
      {"k=\"pa\"ss\"", "pa\"ss"},
      {"k=\"\"", ""},
      {"k=\"\"\"", "\""},
      {"k=비밀;번호", "비밀"},
      {"k=\"비밀;번호}\"", "비밀;번호}"},
      {"  k  =  v  ", "v"},
      {"k=\tv\t", "v"},
  };
  // Each line is parsed as a text of its own under [g], so no case can overwrite the k of another.
  for (const Case& c : cases) {
    const IniFile ini = IniFile::parse(QByteArray("[g]\n") + c.line + "\n", "keld.ini");
    // Checked apart from the value, so that a line which reads right but is reported as malformed
    // fails too.
    EXPECT_TRUE(ini.problem().isEmpty()) << c.line << ": " << ini.problem().toStdString();
    EXPECT_EQ(ini.value("g", "k").toStdString(), c.value) << c.line;
  }
}

TEST(IniFile, GroupsKeysAndLineEnds) {
  // One text holds the odd forms together: a byte order mark before the first comment, a key ahead
  // of any group, blanks inside the brackets of [ b ], CRLF ends, a group opened twice and a "#"
  // line.
  const IniFile ini = IniFile::parse(
      "\xEF\xBB\xBF; head\r\ntop=1\r\n[a] ; group comment\r\n x=1\r\nx=2\r\ny=3\r\n\r\n[ b ]\r\n"
      "x=b\r\n[a]\r\nz=4\r\n# hash comment\r\n",
      "keld.ini");
  EXPECT_TRUE(ini.problem().isEmpty()) << ini.problem().toStdString();
  // A key that stands before the first group header is found under the empty group name.
  EXPECT_EQ(ini.value("", "top"), "1");
  EXPECT_EQ(ini.value("a", "x"), "2");  // the last line counts
  EXPECT_EQ(ini.value("b", "x"), "b");
  EXPECT_EQ(ini.value("a", "z"), "4");
  // Key names are matched with their case, so X is not x.
  EXPECT_FALSE(ini.has("a", "X"));
  EXPECT_EQ(ini.value("a", "none", "fallback"), "fallback");
  // The repeated x makes one entry with its last value, and z from the second [a] joins the
  // entries of the first. The comparison includes the order.
  const std::vector<std::pair<QString, QString>> a = {{"x", "2"}, {"y", "3"}, {"z", "4"}};
  EXPECT_EQ(ini.entries("a"), a);
  EXPECT_TRUE(ini.entries("none").empty());

  // The fallback for a to e is the opposite of the expected answer, so a flag that ignored the
  // file would fail. An empty value counts as false, while an unknown word such as maybe gives the
  // fallback, hence the two checks of f.
  const IniFile flags = parse("[p]\na=true\nb=FALSE\nc=1\nd=0\ne=\nf=maybe\n");
  EXPECT_TRUE(flags.flag("p", "a", false));
  EXPECT_FALSE(flags.flag("p", "b", true));
  EXPECT_TRUE(flags.flag("p", "c", false));
  EXPECT_FALSE(flags.flag("p", "d", true));
  EXPECT_FALSE(flags.flag("p", "e", true));
  EXPECT_TRUE(flags.flag("p", "f", true));
  EXPECT_FALSE(flags.flag("p", "f", false));
  EXPECT_TRUE(flags.flag("p", "none", true));
}

// Lines count from 1, and a group header counts as a line. In key;comment=value the comment starts
// before the "=", so no setting is left; in "pa;ss the ";" is inside the open quote and does not
// end the value.
TEST(IniFile, AMalformedLineIsNamedWithTheFileAndTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* why;
  } cases[] = {
      {"[server]\nhost=a\nthis is not a setting\nport=1\n", 3, "[그룹] 도 키=값 도 아닙니다"},
      {"[server\nhost=a\n", 1, "[그룹] 도 키=값 도 아닙니다"},
      {"[]\n", 1, "[그룹] 도 키=값 도 아닙니다"},
      {"[a] b\n", 1, "[그룹] 도 키=값 도 아닙니다"},
      {"[a]\r\n=value\r\n", 2, "[그룹] 도 키=값 도 아닙니다"},
      {"[a]\nkey;comment=value\n", 2, "[그룹] 도 키=값 도 아닙니다"},
      {"[a]\npassword1=\"pa;ss\n", 2, "따옴표가 닫히지 않았습니다"},
      {"[a]\npassword1=\"pa\";ss\"x\n", 2, ""},  // closes at the first quote a comment follows
      {"[a]\nk=\xB0\xA1\n", 2, "UTF-8"},           // CP949 bytes
      {"[a]\nk=v\x01w\n", 2, "바이트"},
      {"\x7f\x45\x4c\x46\x02\x01\n", 1, "바이트"},
  };
  for (const Case& c : cases) {
    const IniFile ini = IniFile::parse(QByteArray(c.text), "/plant/keld.ini");
    // An empty why marks a text that must parse without a problem; its line number is not used.
    if (*c.why == 0) {
      EXPECT_TRUE(ini.problem().isEmpty()) << c.text << ": " << ini.problem().toStdString();
      continue;
    }
    // The number is compared exactly here because the search in the message is looser: "1번째 줄"
    // would also be found inside "11번째 줄".
    EXPECT_EQ(ini.problem_line(), c.line) << c.text;
    const std::string p = ini.problem().toStdString();
    EXPECT_NE(p.find("/plant/keld.ini"), std::string::npos) << p;
    EXPECT_NE(p.find(std::to_string(c.line) + "번째 줄"), std::string::npos) << p;
    EXPECT_NE(p.find(c.why), std::string::npos) << p;
  }
  // The good lines around a bad one still read.
  const IniFile ini = parse("[a]\nx=1\ngarbage\ny=2\n");
  EXPECT_EQ(ini.value("a", "x"), "1");
  EXPECT_EQ(ini.value("a", "y"), "2");
  EXPECT_EQ(ini.problem_line(), 3);
}

// The files the old writer (Qt's settings class) made, as --init-plant and --init-office wrote
// them, read as they did.
TEST(IniFile, FilesOfTheOldWriterReadAsBefore) {
  keldtest::TempFolder tmp;
  const QString path = QString::fromStdString(tmp.file("keld.ini"));
  const std::vector<std::pair<QString, QString>> values = {
      {"server/driver", "SQLite3"},
      {"server/database1", "server/keld1.db"},
      {"server/password1", ""},
      {"server/password2", "비밀;번호}"},
      {"server/corporation_code", "001"},
      {"server/port", "0"},
      {"drives/G", "/srv/공장 폴더/plant, main"},
      {"print/text_tickets", "false"},
      {"print/printer", ""},
      {"office/dorvo1", "  /opt/plant/dorvo  "},
      {"server/options", "TDS_Version=7.4;ClientCharset=UTF-8"},
  };
  {
    // QSettings may hold its changes back until it is destroyed, so this block has to close before
    // IniFile::read opens the path.
    QSettings old(path, QSettings::IniFormat);
    // QSettings puts double quotes around a value with a ";", "," or "=" in it or with blanks at
    // its ends, so these cases depend on the quoted form being read whole.
    for (const auto& [k, v] : values) old.setValue(k, v);
    // An int and a bool are stored here as such, not as strings, and must come back as the words 0
    // and false.
    old.setValue("server/port2", 0);
    old.setValue("print/flag", false);
  }
  const IniFile ini = IniFile::read(path.toStdString());
  EXPECT_TRUE(ini.exists());
  EXPECT_TRUE(ini.problem().isEmpty()) << ini.problem().toStdString();
  for (const auto& [k, v] : values) {
    // QSettings takes the part before the slash as the group, so drives/G is key G in [drives].
    // Keys in the list need exactly one slash.
    const QStringList gk = k.split('/');
    EXPECT_EQ(ini.value(gk[0], gk[1]).toStdString(), v.toStdString()) << k.toStdString();
  }
  EXPECT_EQ(ini.value("server", "port2"), "0");
  EXPECT_FALSE(ini.flag("print", "flag", true));
}

// A missing file is no problem, only exists() tells of it, and each lookup gives its fallback.
TEST(IniFile, AMissingFileReadsEmpty) {
  keldtest::TempFolder tmp;
  const IniFile ini = IniFile::read(tmp.path() / "keld.ini");
  EXPECT_FALSE(ini.exists());
  EXPECT_TRUE(ini.problem().isEmpty());
  EXPECT_EQ(ini.value("server", "driver", "x"), "x");
}

TEST(IniFile, WritingKeepsCommentsAndReadsBackWhole) {
  keldtest::TempFolder tmp;
  const auto path = tmp.path() / "keld.ini";
  {
    std::ofstream out(path);
    out << "; the plant's settings\n[server]\ndriver=SQLite3        ; odbcinst name\n"
           "user1=\n\n[print]\nprinter=           ; empty: the default printer\n";
  }
  ::chmod(path.c_str(), 0644);
  IniFile ini = IniFile::read(path);
  // Each value would be cut, trimmed or misread if it were written bare or quoted carelessly. They
  // become password1 to password12 in this order, and the loop that reads them back must count the
  // same way.
  const QString tricky[] = {"pa;ss", " lead", "trail ", "\"quoted\"", "a\"b", "pa\"ss",
                            "x, y",  "비밀;번호}", "",    "C:\\x",     "#",   "; only"};
  int n = 0;
  for (const QString& v : tricky) ini.set("server", QString("password%1").arg(++n), v);
  ini.set("server", "driver", "PostgreSQL Unicode");
  ini.set("print", "printer", "a;b");
  ini.set("drives", "G", "/mnt/plant");
  ini.save(path);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file was made with 0644, so this shows that save narrows the mode of an existing file to
  // its owner alone, which matters as it holds passwords.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const IniFile back = IniFile::read(path);
  EXPECT_TRUE(back.problem().isEmpty()) << back.problem().toStdString();
  n = 0;
  for (const QString& v : tricky) {
    EXPECT_EQ(back.value("server", QString("password%1").arg(++n)).toStdString(), v.toStdString());
  }
  EXPECT_EQ(back.value("server", "driver"), "PostgreSQL Unicode");
  EXPECT_EQ(back.value("print", "printer"), "a;b");
  EXPECT_EQ(back.value("drives", "G"), "/mnt/plant");
  // Taken from the file read back, so the layout checks below see what was saved and not what ini
  // holds in memory.
  const std::string text = back.text().toStdString();
  // Only the value is replaced: the run of blanks before the comment stays as long as it was, so
  // the comment moves right by the 11 characters the new name is longer.
  EXPECT_NE(text.find("; the plant's settings\n[server]\ndriver=PostgreSQL Unicode        ; odbcinst name\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("printer=\"a;b\"           ; empty: the default printer"), std::string::npos)
      << text;
  // The new key joins its group; a new group goes at the end.
  EXPECT_LT(text.find("password1="), text.find("[print]")) << text;
  EXPECT_GT(text.find("[drives]\nG=/mnt/plant"), text.find("[print]")) << text;

  // A setting is one line, and not even quotes can carry a line break, so value_text gives no text
  // for it and set throws before it changes anything.
  EXPECT_FALSE(IniFile::value_text("two\nlines"));
  EXPECT_THROW(ini.set("server", "password1", "two\nlines"), keld::Error);
  EXPECT_EQ(ini.value("server", "password1"), "pa;ss");  // unchanged
}

// Every example of the README's settings sections reads cleanly, and the values that hold a ";"
// reach their readers whole.
TEST(IniFile, TheReadmeExamplesReadWhole) {
  // KELD_SOURCE_DIR is joined to the path as a string literal at compile time, so the source tree
  // must still be in that place when the test runs.
  QFile f(KELD_SOURCE_DIR "/README.md");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string readme = f.readAll().toStdString();
  // The body runs up to the next backtick, so an example is matched only if it holds none itself.
  const std::regex block("```ini\n([^`]*)```");
  std::vector<IniFile> blocks;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), block);
       it != std::sregex_iterator(); ++it) {
    blocks.push_back(IniFile::parse(QByteArray::fromStdString((*it)[1].str()), "README"));
    EXPECT_TRUE(blocks.back().problem().isEmpty()) << blocks.back().problem().toStdString();
  }
  // Without this a README whose blocks no longer match would pass, as the loops would have nothing
  // to check.
  ASSERT_GE(blocks.size(), 3u);
  // The checks in the loop run only for a block that has the setting; these two flags make sure
  // that such a block was met.
  bool freetds = false;
  bool panel = false;
  for (const IniFile& ini : blocks) {
    if (ini.value("server", "driver") == "FreeTDS") {
      freetds = true;
      EXPECT_EQ(ini.value("server", "options"), "TDS_Version=7.4;ClientCharset=UTF-8");
    }
    if (ini.has("panel", "connection")) {
      panel = true;
      // The end of the value lies after a ";", so it is there only if the example quotes the value
      // and the parser keeps it whole.
      EXPECT_TRUE(ini.value("panel", "connection").endsWith(";Dbq={file}"))
          << ini.value("panel", "connection").toStdString();
    }
  }
  EXPECT_TRUE(freetds);
  EXPECT_TRUE(panel);
}

}  // namespace
