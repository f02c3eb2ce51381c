// Writes a few small valid tables into the fuzzer's corpus folder, so a short run starts from
// real headers and rows instead of having to discover the format.
#include <filesystem>
#include <string>

#include "xbase/codepage.h"
#include "xbase/table.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const xbase::Structure ticket = {
      xbase::N("CONO", 4),  xbase::N("CODE", 2),    xbase::C("BNO", 1),
      xbase::N("CHEK", 1),  xbase::D("DATE"),       xbase::C("TIME", 4),
      xbase::C("SAHO", 12), xbase::N("LUBE", 5, 2), xbase::L("DONE")};
  {
    const std::string path = (dir / "seed_ticket.dbf").string();
    xbase::Table::create(path, ticket);
    xbase::Session session;
    xbase::Table t = xbase::Table::open(session, path);
    for (int i = 1; i <= 3; ++i) {
      t.append({{"CONO", i},
                {"CODE", 10 + i},
                {"BNO", "1"},
                {"DATE", *xbase::Date::make(2024, 2, 28 + i % 2)},
                {"TIME", "0930"},
                {"SAHO", xbase::cp949("동양건설")},
                {"LUBE", *xbase::Decimal::parse("-6.25")},
                {"DONE", i % 2 == 0}});
    }
    t.go(2);
    t.delete_();
  }
  {
    const std::string path = (dir / "seed_empty.dbf").string();
    xbase::Table::create(path, {xbase::C("NAME", 10)}, {0x4E, 0x03});
  }
  return 0;
}
