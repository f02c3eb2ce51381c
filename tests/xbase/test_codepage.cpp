#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "xbase/codepage.h"

namespace {

using xbase::Conversion;

// An independent judge of UTF-8: glibc's own decoder into UTF-32, without any replacement.
bool valid_utf8(const std::string& s) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(s.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(s.data());
  std::size_t in_left = s.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
  iconv_close(cd);
  return rc != static_cast<std::size_t>(-1) && in_left == 0;
}

TEST(Codepage, RoundTripsHangulAndAscii) {
  struct Case {
    const char* utf8;
    const char* cp949;
  } cases[] = {
      {"레미콘", "\xB7\xB9\xB9\xCC\xC4\xDC"},
      {"대한건설(주)", "\xB4\xEB\xC7\xD1\xB0\xC7\xBC\xB3(\xC1\xD6)"},
      {"똠", "\x8C\x63"},  // UHC extension syllable: trail byte is the letter 'c'
      {"1호기 B-25", "1\xC8\xA3\xB1\xE2 B-25"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Conversion to = xbase::to_cp949(c.utf8);
    EXPECT_EQ(to.text, c.cp949) << c.utf8;
    EXPECT_EQ(to.replaced, 0) << c.utf8;
    Conversion back = xbase::from_cp949(c.cp949);
    EXPECT_EQ(back.text, c.utf8);
    EXPECT_EQ(back.replaced, 0) << c.utf8;
  }
  EXPECT_EQ(xbase::utf8(xbase::cp949("레미콘 출하관리 시스템")), "레미콘 출하관리 시스템");
  const std::string nul("A\0B", 3);
  EXPECT_EQ(xbase::cp949(nul), nul);
}

TEST(Codepage, Utf8ThatCp949CannotTake) {
  struct Case {
    std::string utf8;
    const char* cp949;
    int replaced;
  } cases[] = {
      {"A😀B", "A?B", 1},   // a whole character CP949 lacks
      {"\u0100", "?", 1},  // Latin A with macron
      {"레\u0100미", "\xB7\xB9?\xB9\xCC", 1},
      {"A\xFF"
       "B",
       "A?B", 1},              // never a UTF-8 byte
      {"\x80\x80", "??", 2},   // stray continuation bytes
      {"A\xEB\xA0", "A?", 1},  // a syllable cut off at the end
      {"\xEB\xA0"
       "A",
       "?A", 1},                 // ... and in the middle
      {"\xC0\xAF", "??", 2},     // overlong slash
      {"\xED\xA0\x80", "?", 1},  // surrogate
  };
  for (const Case& c : cases) {
    Conversion r = xbase::to_cp949(c.utf8);
    EXPECT_EQ(r.text, c.cp949) << c.utf8;
    EXPECT_EQ(r.replaced, c.replaced) << c.utf8;
  }
}

TEST(Codepage, Cp949ThatUtf8CannotShow) {
  struct Case {
    std::string cp949;
    const char* utf8;
    int replaced;
  } cases[] = {
      {"\xB7\xB9\xB9\xCC\xC4", "레미?", 1},  // the last syllable cut in half
      {"\xC4", "?", 1},
      {"\x80"
       "A",
       "?A", 1},
      {"A\xFF", "A?", 1},
      {"\xC7"
       "A",
       "?A", 1},  // 'A' cannot follow 0xC7, so it is kept as itself
      {"\xC9\xA1"
       "A",
       "?A", 1},  // user-defined area: one "?" for the pair
      {"\xB7\xB9\x80\xB9\xCC", "레?미", 1},
  };
  for (const Case& c : cases) {
    Conversion r = xbase::from_cp949(c.cp949);
    EXPECT_EQ(r.text, c.utf8) << c.cp949;
    EXPECT_EQ(r.replaced, c.replaced) << c.cp949;
  }
}

// Random bytes either way: the result is always valid in its target code page.
TEST(Codepage, GarbageAlwaysGivesValidText) {
  std::mt19937 rng(949);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string junk(1 + round % 40, '\0');
    for (char& c : junk) c = static_cast<char>(byte(rng));
    Conversion u = xbase::from_cp949(junk);
    ASSERT_TRUE(valid_utf8(u.text)) << round;
    Conversion k = xbase::to_cp949(junk);
    ASSERT_EQ(xbase::from_cp949(k.text).replaced, 0) << round;
    // Each replacement stands for at least one input byte.
    ASSERT_LE(u.replaced, static_cast<int>(junk.size()));
    ASSERT_LE(k.replaced, static_cast<int>(junk.size()));
  }
}

TEST(Codepage, LeadBytes) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(xbase::is_lead_byte(static_cast<unsigned char>(c)), c >= 0x81 && c <= 0xFE) << c;
  }
}

TEST(Codepage, ThreadsConvertAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (xbase::utf8(xbase::cp949("대한건설(주) 레미콘")) != "대한건설(주) 레미콘")
          ++failures[t];
        if (xbase::from_cp949("\xB7\xB9\xC4").replaced != 1) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
