/*
 * Turns the program's arguments into a single CommandLine and carries out every action except the
 * station run itself. Parsing neither prints nor touches the disk: it settles on an action or
 * stores a refusal text, which run_command prints later. run_command returns the exit code: 0 for
 * done, 1 for a folder that could not be made, 2 for a refused command. The two folder commands
 * first make sure that the target holds no plant yet, then create it and report on the streams
 * they are given. A plain run has to be taken by the caller, since here it merely falls through.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <filesystem>

#include "app/install_settings.h"
#include "app/office_setup.h"
#include "core/ini_file.h"
#include "data/plant_folder.h"
#include "exchange/server_links.h"
#include "exchange/server_settings.h"
#include "exchange/server_tables.h"
#include "xbase/codepage.h"

#ifndef KELD_VERSION
// Used when the build defines no version. It must be a string literal, because version_line
// appends it to a QString.
#define KELD_VERSION "1.0"
#endif

namespace keld {

namespace fs = std::filesystem;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Writes the text as UTF-8 whatever the locale is, and adds the line end itself, so callers leave
// it off.
void say(std::FILE* f, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
  std::fputc('\n', f);
}

// The keld.ini of a new plant: every group the installation may need, each key explained where
// it stands; the writer then puts the plant's values on these lines and keeps the comments.
constexpr const char* kNewSettings =
    R"(; 레미콘 출하관리 시스템: 이 설치의 설정 (the settings of this installation).
; 서버 비밀번호가 들어 있으니 이 파일은 소유자만 읽게 두십시오 (chmod 600 keld.ini).
; ";" 뒤는 주석입니다. ";" 가 든 값(비밀번호 등)은 큰따옴표로 씁니다: password1="pa;ss"
; 잘못된 줄이 있으면 프로그램은 파일과 줄을 알리고 시작하지 않습니다.

[server]
; 출하 서버. 처음에는 이 폴더의 server/ 에 있는 내장 SQLite 입니다. PostgreSQL 은
; driver=PostgreSQL Unicode 와 host=, port=5432; SQL Server 는 driver=FreeTDS (README 참조).
driver=SQLite3
host=
port=0                             ; 0: 드라이버 기본값
database1=server/keld1.db          ; 출하 데이터베이스 1
database2=server/keld2.db          ; 출하 데이터베이스 2
quality_database=server/quality.db ; 품질 데이터베이스 (판넬전송의 wBatcher, ds1000000)
user1=                             ; 출하 데이터베이스 1 의 로그인
password1=
user2=                             ; 출하 데이터베이스 2 와 품질 데이터베이스가 함께 쓰는 로그인
password2=
corporation_code=001               ; 법인코드, ASCII 3자: 보내는 모든 줄과 지우는 키에 들어갑니다
plant_code=001                     ; 공장코드, ASCII 3자
options=                           ; 연결 문자열에 더 붙일 KEY=value; 쌍

[drives]
; 저장된 이름의 드라이브 글자 -> 폴더 (사무실에서 G:\TARVO\ 가 가리킬 곳)
;G=/mnt/plant-share

[serial]
; config.kel 의 포트 번호 -> 장치. 없으면 COMn 은 /dev/ttyS<n-1> 입니다.
;COM1=/dev/ttyUSB0

[print]
printer=                           ; 비우면 기본 프린터
raw_device=                        ; 텍스트 송장("DOS")의 프린터 포트, 예: /dev/usb/lp0
text_tickets=false                 ; true: 송장을 텍스트로 프린터 포트에
pdf_folder=                        ; 지정하면 송장을 PDF 파일로 이 폴더에 씁니다

[update]
location=                          ; 쓰이지 않음: 업데이트 위치는 SampleApp.ini 의 VersionUpdateUrl

[maintenance]
designer=                          ; 정비 모드에서 양식과 표를 여는 편집 프로그램
)";

// NAME_TEL's width in madbf\etc.dbf.
constexpr std::size_t kNameTelBytes = 40;

// A folder that already holds a plant is never made again: its masters, settings and server
// would be lost without a question.
bool refuse_existing(const QString& dir, std::FILE* err) {
  // An empty list lets the command go on, which covers a new folder. The names found are shown to
  // the user, and true tells the caller to stop.
  const std::vector<std::string> there = data::plant_contents(fs::path(dir.toStdString()));
  if (there.empty()) return false;
  QStringList names;
  for (const std::string& n : there) names << QString::fromStdString(n);
  // Both values go into a single arg call, which replaces them in one pass. With two chained
  // calls, a folder name that contains %2 would itself be filled in by the second.
  say(err, u("%1 에는 이미 출하 자료가 있어 아무것도 바꾸지 않았습니다: %2\n"
             "(%1 already holds a plant or station folder; nothing was changed.)\n"
             "새 폴더를 지정하십시오 (name a new folder).")
               .arg(dir, names.join(", ")));
  return true;
}

}  // namespace

// The order of the checks decides what wins: a line that cannot be parsed is refused even with
// --help, and --help wins over --version and over conflicting options. If neither init option is
// given, the action keeps the default of CommandLine.
CommandLine parse_command_line(const QStringList& args) {
  QCommandLineParser p;
  // With this mode -plant DIR means the same as --plant DIR. By default Qt would read the single
  // dash as a row of one-letter options: p, l, a and so on.
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption plant("plant", "", "DIR");
  const QCommandLineOption init_plant("init-plant", "", "DIR");
  const QCommandLineOption init_office("init-office", "", "DIR");
  const QCommandLineOption demo("demo", "");
  const QCommandLineOption name("name", "", "TEXT");
  const QCommandLineOption help(QStringList{"h", "help"}, "");
  const QCommandLineOption version(QStringList{"V", "version"}, "");
  p.addOptions({plant, init_plant, init_office, demo, name, help, version});

  CommandLine cl;
  const auto refuse = [&cl](const QString& why) {
    cl.action = CommandLine::Action::Refused;
    cl.refusal = why + u("\n'tarvo --help' 로 옵션을 보십시오 (see 'tarvo --help').");
    return cl;
  };
  // parse reports an error back, where process would print it and end the program. The parser
  // skips the first entry as the program name, and since command_arguments leaves that out, a name
  // is put in front here; otherwise the first real argument would be lost.
  if (!p.parse(QStringList{"tarvo"} + args)) {
    return refuse(u("명령줄을 읽을 수 없습니다 (bad command line): ") + p.errorText());
  }
  if (!p.positionalArguments().isEmpty()) {
    return refuse(u("알 수 없는 인수 (unexpected argument): ") + p.positionalArguments().join(' '));
  }
  if (p.isSet(help)) {
    cl.action = CommandLine::Action::Help;
    return cl;
  }
  if (p.isSet(version)) {
    cl.action = CommandLine::Action::Version;
    return cl;
  }
  cl.plant = p.value(plant);
  cl.demo = p.isSet(demo);
  cl.name = p.value(name);
  if (p.isSet(init_plant) && p.isSet(init_office)) {
    return refuse(
        u("--init-plant 와 --init-office 는 함께 쓸 수 없습니다 "
          "(--init-plant and --init-office exclude each other)."));
  }
  if (p.isSet(init_plant)) {
    cl.action = CommandLine::Action::InitPlant;
    cl.target = p.value(init_plant);
    if (p.isSet(plant)) {
      return refuse(
          u("--init-plant 에는 --plant 를 쓰지 않습니다 (--init-plant takes no --plant)."));
    }
  } else if (p.isSet(init_office)) {
    cl.action = CommandLine::Action::InitOffice;
    cl.target = p.value(init_office);
    // The office folder is made over an existing plant, so here --plant names that plant; with
    // --init-plant the same option is refused.
    if (!p.isSet(plant)) {
      return refuse(
          u("--init-office 에는 --plant PLANTDIR 가 필요합니다 "
            "(--init-office needs --plant PLANTDIR)."));
    }
  }
  // This test has to come after the action is set. `tarvo --demo` alone is refused, and so is
  // --name together with --init-office.
  if (cl.action != CommandLine::Action::InitPlant && (p.isSet(demo) || p.isSet(name))) {
    return refuse(
        u("--demo 와 --name 은 --init-plant 와 함께만 씁니다 "
          "(--demo and --name go with --init-plant only)."));
  }
  // An option can be present and still have no value, as in `--init-plant ""`; isSet is true then,
  // so the emptiness is tested separately.
  if ((cl.action == CommandLine::Action::InitPlant ||
       cl.action == CommandLine::Action::InitOffice) &&
      cl.target.isEmpty()) {
    return refuse(u("만들 폴더가 비어 있습니다 (no folder given)."));
  }
  return cl;
}

QString help_text() {
  return u(
      "사용법 (usage):\n"
      "  tarvo [--plant DIR]\n"
      "  tarvo --init-plant DIR [--demo] [--name TEXT]\n"
      "  tarvo --init-office DIR --plant PLANTDIR\n"
      "\n"
      "레미콘 출하관리 시스템: 출하실 프로그램 (the shipping-room station program).\n"
      "\n"
      "  --plant DIR         이 출하 자료 폴더에서 실행 (기본: 현재 폴더)\n"
      "                      run in this plant folder (default: the working folder);\n"
      "                      with --init-office: the plant folder the office watches\n"
      "  --init-plant DIR    새 출하 자료 폴더를 만듭니다: 표, 양식, 설정, 내장 서버\n"
      "                      make a new plant folder: tables, layouts, settings, embedded server\n"
      "  --demo              시험용 기초 자료와 함께 (with demo masters; with --init-plant)\n"
      "  --name TEXT         출하실 이름과 전화번호 (madbf\\etc.dbf 의 NAME_TEL, 40 바이트까지)\n"
      "                      the station's name and telephone (NAME_TEL; with --init-plant)\n"
      "  --init-office DIR   사무실 작업 폴더를 만듭니다 (make an office station's working\n"
      "                      folder over the plant folder given with --plant)\n"
      "  -h, --help          이 도움말 (this help)\n"
      "  -V, --version       판 번호 (the version)\n"
      "\n"
      "이미 출하 자료가 있는 폴더에는 --init-plant 와 --init-office 가 아무것도 하지 않습니다\n"
      "(neither command touches a folder that already holds a plant).\n");
}

QString version_line() { return u("tarvo (레미콘 출하관리 시스템) ") + KELD_VERSION; }

// Returns 0 when the folder is ready, 1 when it already holds a plant or the server cannot be
// reached, and 2 for a name that is too long. Exceptions from the steps in between pass through to
// run_command.
int init_plant(const CommandLine& cl, std::FILE* out, std::FILE* err) {
  if (refuse_existing(cl.target, err)) return 1;
  // The length is measured in CP949 bytes, the unit of the table's field: a Hangul syllable takes
  // two, so 20 of them fill the 40. The test stands before create_plant, so a refused name leaves
  // nothing on the disk.
  const std::string name_tel = xbase::cp949(cl.name.trimmed().toStdString());
  if (name_tel.size() > kNameTelBytes) {
    say(err, u("출하실 이름이 너무 깁니다: %1 바이트, %2 바이트까지 (--name is too long).")
                 .arg(name_tel.size())
                 .arg(kNameTelBytes));
    return 2;
  }
  const fs::path root = fs::absolute(fs::path(cl.target.toStdString()));
  data::create_plant(root, cl.demo, cl.name.trimmed().toStdString());
  // The commented template has to be on the disk first, as write_install_settings then sets its
  // values on the lines of this file.
  IniFile::parse(QByteArray(kNewSettings), "keld.ini").save(install_settings_path(root));
  InstallSettings settings;
  settings.server = exchange::embedded_defaults(QString::fromStdString(root.string()));
  write_install_settings(root, settings);
  {
    // The settings are read back from the file instead of being taken from `settings`, so the
    // connection is made with what a later start will find in keld.ini.
    exchange::ServerLinks links(exchange::read_server_settings(
        QString::fromStdString(install_settings_path(root).string())));
    const exchange::ConnectResult r = exchange::sql_연결(links);
    if (!r.ok) {
      say(err, r.message + "\n" + r.detail);
      return 1;
    }
    exchange::create_server_tables(links);
    if (!links.row_form_note().isEmpty()) say(out, links.row_form_note());
  }
  say(out, u("출하 자료 폴더를 만들었습니다 (plant folder ready): ") +
               QString::fromStdString(root.string()));
  if (cl.name.trimmed().isEmpty() && !cl.demo) {
    say(out, u("출하실 이름이 비어 있습니다 (no station name): --name 으로 주거나, 출하 화면에서\n"
               "설정 표 madbf\\etc.dbf 의 NAME_TEL 에 적으십시오 (README 의 \"출하실 이름\").\n"
               "(give it with --name, or set NAME_TEL in madbf\\etc.dbf from the console.)"));
  }
  return 0;
}

// Relies on parse_command_line having refused the command without --plant. No server is contacted
// in this function.
int init_office(const CommandLine& cl, std::FILE* out, std::FILE* err) {
  if (refuse_existing(cl.target, err)) return 1;
  create_office(fs::path(cl.target.toStdString()), fs::path(cl.plant.toStdString()));
  say(out, u("사무실 작업 폴더를 만들었습니다 (office folder ready): ") + cl.target);
  return 0;
}

// Skips argv[0] and decodes the rest in the locale's encoding, so folder names with Korean letters
// arrive as they were typed.
QStringList command_arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

// argc is passed by reference because QCoreApplication keeps a reference to it and may change it
// while it removes its own options.
int run_command(const CommandLine& cl, int& argc, char** argv) {
  switch (cl.action) {
    case CommandLine::Action::Run:
      break;
    case CommandLine::Action::Help:
      std::printf("%s", help_text().toUtf8().constData());
      return 0;
    case CommandLine::Action::Version:
      std::printf("%s\n", version_line().toUtf8().constData());
      return 0;
    case CommandLine::Action::Refused:
      std::fprintf(stderr, "%s\n", cl.refusal.toUtf8().constData());
      return 2;
    case CommandLine::Action::InitPlant:
    case CommandLine::Action::InitOffice: {
      // Created for the folder commands alone, as Qt loads its SQL drivers as plugins and needs an
      // application object for that. It ends with this block, before the function returns, so a
      // caller can create its own afterwards.
      QCoreApplication core(argc, argv);
      try {
        return cl.action == CommandLine::Action::InitPlant ? init_plant(cl, stdout, stderr)
                                                           : init_office(cl, stdout, stderr);
      } catch (const std::exception& e) {
        // Failures that the two commands do not report themselves, such as a file system error,
        // end here as one line on stderr and exit code 1.
        std::fprintf(stderr, "%s%s\n",
                     u("폴더를 만들 수 없습니다 (cannot make the folder): ").toUtf8().constData(),
                     e.what());
        return 1;
      }
    }
  }
  return 2;  // the station run is main's
}

}  // namespace keld
