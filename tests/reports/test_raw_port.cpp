// The raw printer port of the text tickets: pages go to it unchanged, one after another; every way
// it can fail is a clear error naming the port, and a missing device is never made under /dev.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "core/error.h"
#include "reports/raw_port.h"

namespace {

namespace fs = std::filesystem;
using keld::reports::write_raw_port;

std::string error_of(const std::string& device) {
  try {
    write_raw_port(device, "page");
  } catch (const keld::Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(RawPort, AFileStandsInForThePortAndCollectsThePages) {
  keldtest::TempFolder tmp;
  const fs::path port = tmp.path() / "lpt1";
  const std::string first(
      "\x1bW1"
      "1700\x1bW0\n\0\xc7\xd1\n",
      12);  // printer codes, NUL, CP949
  write_raw_port(port.string(), first);
  write_raw_port(port.string(), "second\n");
  EXPECT_EQ(keldtest::read_bytes(port), first + "second\n");
}

TEST(RawPort, FailuresAreClearErrors) {
  keldtest::TempFolder tmp;
  struct Case {
    std::string device;
    std::string message;
  };
  const Case cases[] = {
      {"", "[print] raw_device="},
      {"/dev/keld-no-such-printer", "프린터 포트 /dev/keld-no-such-printer 가 없습니다"},
      {(tmp.path() / "no-folder" / "lpt1").string(), "열 수 없습니다: 파일이나 폴더가 없습니다"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(error_of(c.device).find(c.message), std::string::npos) << c.device;
  }
  EXPECT_FALSE(fs::exists("/dev/keld-no-such-printer"));
}

}  // namespace
