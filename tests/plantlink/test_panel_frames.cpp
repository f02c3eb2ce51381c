// The bytes on the panel's line: slot groups, the order and link frames, the reading of status
// texts, and the decoding the simulator does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "plantlink/panel_frames.h"

namespace {

namespace pl = keld::plantlink;
using xbase::Decimal;
using namespace std::string_literals;

// Takes whole hundredths, so m3(600) is 6.00 and m3(5) is 0.05.
Decimal m3(long long hundredths) { return Decimal::from_units(hundredths, 2); }

// A group has 11 bytes: four of mix code, three of volume in hundredths and four of truck number.
// " 21 ", 1.00 and " 7  " become 0021, 100 and 0007.
TEST(SlotGroup, FieldsArePaddedAndCut) {
  struct Case {
    const char* name;
    std::string bcode;
    long long lube;
    std::string cno;
    std::string group;
  };
  // Codes that are too short get zeros in front, and ones that are too long lose their front:
  // 98765 becomes 8765. The cut counts bytes, so "12가", five bytes in UTF-8, loses just its "1".
  const Case cases[] = {
      {"full load", "1234", 600, "0012", "12346000012"},
      {"half load, three-digit truck", "2101", 250, "123", "21012500123"},
      {"blank truck", "1234", 600, "    ", "12346000000"},
      {"blank-padded fields are trimmed first", " 21 ", 100, " 7  ", "00211000007"},
      {"long codes keep their last four", "123456", 999, "98765", "34569998765"},
      {"hundredths", "1234", 5, "1", "12340050001"},
      {"print-only load", "1234", 0, "1", "12340000001"},
      {"codes go as they are", "A-12", 300, "12가", "A-12300" + "12가"s.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = pl::slot_group({c.bcode, m3(c.lube), c.cno});
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(*g, c.group);
  }
}

// Three digits hold 0.00 to 9.99. A volume of 10.00, a negative one or an overflow must give no
// group at all, since cutting it to three digits would order a different amount.
TEST(SlotGroup, VolumeThatDoesNotFitIsRefused) {
  EXPECT_TRUE(pl::volume_fits(m3(999)));
  EXPECT_TRUE(pl::volume_fits(m3(0)));
  for (const Decimal& v : {m3(1000), m3(-1), m3(-100), Decimal::overflow()}) {
    SCOPED_TRACE(v.is_overflow() ? "overflow" : v.to_string(2));
    EXPECT_FALSE(pl::volume_fits(v));
    EXPECT_FALSE(pl::volume_field(v).has_value());
    EXPECT_FALSE(pl::slot_group({"1234", v, "0012"}).has_value());
  }
}

// Three slots go in but four groups go out: the second group is a filler of zeros, so slots 2 and
// 3 stand third and fourth. Four times 11 bytes plus the start and end bytes make 46.
TEST(OrderFrame, SlotsOneAndThreeUsed) {
  const std::string g1 = *pl::slot_group({"1234", m3(600), "12"});
  const std::string g3 = *pl::slot_group({"2101", m3(250), "123"});
  const std::string frame = pl::order_frame({g1, pl::zero_group(), g3});
  ASSERT_EQ(frame.size(), 46u);
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(frame,
            "\x02"
            "12346000012"
            "00000000000"
            "00000000000"
            "21012500123"
            "\x03");
}

// A short group would shift all the groups after it, so the frame is refused with an exception.
TEST(OrderFrame, GroupOfWrongSizeThrows) {
  EXPECT_THROW(pl::order_frame({"123", pl::zero_group(), pl::zero_group()}), keld::Error);
}

TEST(LinkFrame, OffLine) {
  EXPECT_EQ(pl::link_frame(pl::kLinkOffLine),
            "\x02"
            "82\x03");
}

// Blanks are removed first, then each "B.NO", and the letters are looked for in what is left. A
// text without a capital B, N or E passes through and has no events; one such capital makes the
// lower-case letters count too.
TEST(StatusReading, Letters) {
  struct Case {
    const char* message;
    std::string rest;
    bool passes;
    std::string events;
  };
  // "B.NO 1 B" shrinks to "B.NO1B" and then "1B", which leaves the event B. In "B.B.NONO" the
  // inner mark goes and the outer parts join into a new "B.NO", which is not removed again and so
  // gives B and N.
  const Case cases[] = {
      {"B.NO 1 B", "1B", false, "B"},
      {"b", "b", true, ""},
      {"Bn", "Bn", false, "BN"},
      {"nbe", "nbe", true, ""},      // lower case alone never takes effect
      {"bNe", "bNe", false, "BNE"},  // ...but does once a capital is there
      {"A", "A", true, ""},
      {"  E ", "E", false, "E"},
      {"B. NO", "", true, ""},  // blanks go first, so this is a "B.NO" too
      {"BB.NO", "B", false, "B"},
      {"B.B.NONO", "B.NO", false, "BN"},  // one pass: a mark formed by a removal stays
      {"", "", true, ""},
      {"\x02"
       "B\x03\r\n",
       "\x02"
       "B\x03\r\n",
       false, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const pl::StatusReading r = pl::read_status(c.message);
    EXPECT_EQ(r.rest, c.rest);
    EXPECT_EQ(r.passes, c.passes);
    EXPECT_EQ(std::string(r.events.begin(), r.events.end()), c.events);
  }
}

// Nine letters and a B put the B in tenth place, where it is still seen; after ten letters it is
// eleventh and ignored. Unlike the reading above, a lone lower-case "n" counts here, and "B.NO"
// itself yields B and N.
TEST(StatusReading, UnitTwoLooksAtTenCharactersOfTheTrimmedText) {
  struct Case {
    const char* message;
    std::string events;
  };
  const Case cases[] = {
      {"   AAAAAAAAAB", "B"},  // leading blanks do not count against the ten
      {"AAAAAAAAAAB", ""},
      {"n", "N"},        // no pass-through test
      {"B.NO 1", "BN"},  // nothing stripped
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto e = pl::read_status_unit2(c.message);
    EXPECT_EQ(std::string(e.begin(), e.end()), c.events);
  }
}

// The line is made of the first 40 characters, three dots, the last 20 and the length
// right-aligned in ten places. Head and tail are taken independently, so a short text such as "B"
// appears twice.
TEST(MessageLine, HeadTailAndLength) {
  EXPECT_EQ(pl::message_line("B"), "B...B(         1)");
  std::string long_text;
  // Letters that change at each position make a cut at the wrong place visible.
  for (int i = 0; i < 70; ++i) long_text.push_back(char('A' + i % 26));
  EXPECT_EQ(pl::message_line(long_text),
            long_text.substr(0, 40) + "..." + long_text.substr(50) + "(        70)");
  EXPECT_EQ(pl::message_line(""), "...(         0)");
}

// The count has room for one character, so from 10 upwards a star stands in its place.
TEST(CountChar, OneCharacter) {
  EXPECT_EQ(pl::count_char(1), "1");
  EXPECT_EQ(pl::count_char(9), "9");
  EXPECT_EQ(pl::count_char(10), "*");
  EXPECT_EQ(pl::count_char(123), "*");
}

TEST(DecodeFrame, WhatTheSimulatorPrints) {
  const std::string g1 = *pl::slot_group({"1234", m3(600), "12"});
  const std::string g3 = *pl::slot_group({"2101", m3(250), "123"});
  const std::string frame = pl::order_frame({g1, pl::zero_group(), g3});
  // decode_frame takes the body without its start and end bytes, so both are cut off here.
  const pl::DecodedFrame f = pl::decode_frame(frame.substr(1, frame.size() - 2));
  EXPECT_EQ(f.kind, pl::DecodedFrame::Kind::Order);
  EXPECT_EQ(f.describe(), "order 1:1234/600/0012 2:- 3:2101/250/0123");
  EXPECT_EQ(*f.loads[0].m3(), m3(600));
  EXPECT_EQ(*f.loads[2].m3(), m3(250));

  std::string odd = frame.substr(1, frame.size() - 2);
  // Bytes 11 to 21 of the body are the filler group. Putting other bytes there must leave the
  // three loads as they were and make the filler appear in the description, with the control byte
  // written as <01>.
  odd.replace(11, 3, "9\x01x");
  odd.replace(15, 3, "ABC");
  const pl::DecodedFrame g = pl::decode_frame(odd);
  EXPECT_EQ(g.describe(), "order 1:1234/600/0012 2:- 3:2101/250/0123 filler:9<01>x0ABC0000");

  EXPECT_EQ(pl::decode_frame("82").describe(), "link 82");
  EXPECT_EQ(pl::decode_frame("1\x01").describe(), "other 1<01>");
  // A volume field with a non-digit in it gives no value instead of a partly read number.
  EXPECT_FALSE(pl::DecodedGroup({"1234", "6x0", "0012"}).m3().has_value());
}

// The scanner keeps its state between calls, so a frame may arrive in pieces. Bytes outside a
// frame are reported as stray, and both kinds come out in the order received.
TEST(FrameScanner, SplitsAStream) {
  pl::FrameScanner s;
  std::vector<std::string> seen;
  auto take = [&](const std::vector<pl::FrameScanner::Item>& items) {
    for (const auto& i : items) seen.push_back((i.frame ? "F:" : "S:") + i.bytes);
  };
  take(
      s.feed("xy\x02"
             "82"));
  // The end byte has not come yet, so "82" is held back until the next call.
  EXPECT_TRUE(s.in_frame());
  take(
      s.feed("\x03"
             "z"));
  take(
      s.feed("\x02"
             "12\x02"
             "34\x03"));  // a second STX starts the frame over
  // The last frame was complete, so nothing is waiting to be flushed. The "tail" fed next is held
  // until it is asked for, which is why it is absent from the list below.
  const auto rest = s.flush_stray();
  EXPECT_FALSE(rest.has_value());
  take(s.feed("tail"));
  EXPECT_EQ(s.flush_stray()->bytes, "tail");
  // The broken-off frame is not lost: it comes out as stray bytes with its start byte still in
  // front, and "34" follows as the real frame.
  EXPECT_EQ(seen, (std::vector<std::string>{"S:xy", "F:82", "S:z",
                                            "S:\x02"
                                            "12",
                                            "F:34"}));
}

// The blank after the baud rate is tolerated, and a lower-case parity letter is turned into a
// capital.
TEST(PortSettings, FromConfigText) {
  const pl::PortSettings a = pl::parse_port_settings("9600 ,N,8,1");
  EXPECT_EQ(a.baud, 9600);
  EXPECT_EQ(a.parity, 'N');
  EXPECT_EQ(a.data_bits, 8);
  EXPECT_EQ(a.stop_bits, 1);
  const pl::PortSettings b = pl::parse_port_settings("19200,e,7,2");
  EXPECT_EQ(b.baud, 19200);
  EXPECT_EQ(b.parity, 'E');
  EXPECT_EQ(b.data_bits, 7);
  EXPECT_EQ(b.stop_bits, 2);
  // These cover missing and surplus fields, a baud rate that is zero or not a number, and parity,
  // data bits or stop bits outside the accepted values. Each must throw instead of falling back on
  // a default.
  for (const char* bad : {"", ",,,", "9600,N,8", "96x0,N,8,1", "9600,X,8,1", "9600,N,9,1",
                          "9600,N,8,3", "0,N,8,1", "9600,NN,8,1", "9600,N,8,1,1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(pl::parse_port_settings(bad), keld::Error);
  }
}

}  // namespace
