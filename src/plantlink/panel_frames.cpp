/*
 * Turns loads into the panel's order frames, reads the panel's status texts, and takes frames
 * apart again. Sending builds up from padded fields to an 11-byte slot group and then the whole
 * frame; receiving runs the other way, with the scanner cutting a byte stream into bodies that the
 * decoder splits by fixed positions. Builder and decoder must therefore agree on every width and
 * offset. Only the scanner keeps state between calls.
 */
#include "plantlink/panel_frames.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/error.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

// An empty text is not a number. The unsigned char matters because isdigit is undefined for
// negative values, which CP949 bytes can be as plain char.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool is_event_letter(char c) { return c == 'B' || c == 'N' || c == 'E'; }

}  // namespace

std::string zero_group() { return std::string(kSlotGroupSize, '0'); }

xbase::Decimal max_frame_volume() { return xbase::Decimal::from_units(999, 2); }

bool volume_fits(const xbase::Decimal& lube) {
  if (lube.is_overflow()) return false;
  return lube >= xbase::Decimal() && lube <= max_frame_volume();
}

// Width 4 turns "12" into "0012" and an empty text into "0000"; "51234" loses its front and
// becomes "1234".
std::string zero_padded(std::string_view text, int width) {
  const std::string t = xbase::trim(text);
  if (int(t.size()) >= width) return t.substr(t.size() - std::size_t(width));
  return std::string(std::size_t(width) - t.size(), '0') + t;
}

std::optional<std::string> volume_field(const xbase::Decimal& lube) {
  if (!volume_fits(lube)) return std::nullopt;
  // Hundredths, truncated: a stored LUBE has two decimals, so nothing is lost.
  const long long hundredths = (lube * xbase::Decimal::from_int(100)).to_int();
  // 6 m3 gives "600" and 0.5 m3 gives "050". The range check above keeps the number at 999 or
  // less, so the padding never cuts a digit.
  return zero_padded(std::to_string(hundredths), 3);
}

// Mix "1234", 6 m3 and truck "12" give "12346000012".
std::optional<std::string> slot_group(const SlotOrder& order) {
  const auto volume = volume_field(order.lube);
  if (!volume) return std::nullopt;
  return zero_padded(order.bcode, 4) + *volume + zero_padded(order.cno, 4);
}

// The fields have no separators, so a group of the wrong length would shift everything after it;
// such a group throws before any byte is assembled. The total is 1 + 4 x 11 + 1 = 46 bytes.
std::string order_frame(const std::array<std::string, kFrameSlots>& groups) {
  for (const std::string& g : groups) {
    if (g.size() != std::size_t(kSlotGroupSize)) {
      throw keld::Error(
          "slot group of " + std::to_string(g.size()) + " bytes: " + escape_controls(g),
          "order frame");
    }
  }
  std::string frame;
  frame.reserve(kOrderFrameSize);
  frame += kSTX;
  frame += groups[0];
  // This block puts groups 2 and 3 at body offsets 22 and 33, where decode_frame looks for them.
  frame += zero_group();
  frame += groups[1];
  frame += groups[2];
  frame += kETX;
  return frame;
}

std::string link_frame(char c) { return std::string{kSTX, '8', c, kETX}; }

// "B.NO 5 E" becomes "B.NO5E", then "5E", and yields the event E. Blanks go first, so a mark split
// by a blank is removed as well.
StatusReading read_status(std::string_view message) {
  std::string no_blanks;
  no_blanks.reserve(message.size());
  for (char c : message) {
    if (c != ' ') no_blanks.push_back(c);
  }
  // One pass, left to right: a "B.NO" that only forms once another is removed stays.
  StatusReading r;
  static constexpr std::string_view kMark = "B.NO";
  for (std::size_t i = 0; i < no_blanks.size();) {
    // "B.B.NONO" loses its inner mark and leaves "B.NO", whose B and N then count as events.
    if (std::string_view(no_blanks).substr(i, kMark.size()) == kMark) {
      i += kMark.size();
    } else {
      r.rest.push_back(no_blanks[i++]);
    }
  }
  // This test is case-sensitive, the collection below is not: "ne" passes without events, while
  // "nE" yields N and E.
  for (char c : r.rest) {
    if (is_event_letter(c)) r.passes = false;
  }
  if (!r.passes) {
    for (char c : r.rest) {
      const char u = ascii_upper(c);
      if (is_event_letter(u)) r.events.push_back(u);
    }
  }
  return r;
}

// Nothing is stripped here, so a "B.NO" that unit 1 ignores yields B and N.
std::vector<char> read_status_unit2(std::string_view message) {
  std::vector<char> events;
  for (char c : xbase::left(xbase::trim(message), 10)) {
    const char u = ascii_upper(c);
    if (is_event_letter(u)) events.push_back(u);
  }
  return events;
}

std::string message_line(std::string_view message) {
  // The two parts overlap in a short text: one of 20 bytes or less appears whole on both sides of
  // the dots.
  return xbase::left(message, 40) + "..." + xbase::right(message, 20) + "(" +
         xbase::str(static_cast<long long>(message.size()), 10) + ")";
}

std::string count_char(int count) { return xbase::str(static_cast<long long>(count), 1); }

// Empty fields count as zero too, so a group that was never filled also describes itself as "-".
bool DecodedGroup::zero() const {
  return mix.find_first_not_of('0') == std::string::npos &&
         volume.find_first_not_of('0') == std::string::npos &&
         truck.find_first_not_of('0') == std::string::npos;
}

std::string DecodedGroup::describe() const {
  if (zero()) return "-";
  return escape_controls(mix) + "/" + escape_controls(volume) + "/" + escape_controls(truck);
}

std::optional<xbase::Decimal> DecodedGroup::m3() const {
  if (volume.size() != 3 || !all_digits(volume)) return std::nullopt;
  int v = 0;
  // The digit test above rules out a failed conversion, so its result is not looked at. "050"
  // gives 0.50.
  std::from_chars(volume.data(), volume.data() + volume.size(), v);
  return xbase::Decimal::from_units(v, 2);
}

std::string DecodedFrame::describe() const {
  switch (kind) {
    case Kind::Order: {
      std::string s = "order";
      for (int i = 0; i < kFrameSlots; ++i) {
        s += " " + std::to_string(i + 1) + ":" + loads[std::size_t(i)].describe();
      }
      if (filler != zero_group()) s += " filler:" + escape_controls(filler);
      return s;
    }
    case Kind::Link:
      return "link 8" + escape_controls(std::string(1, link_code));
    case Kind::Other:
      break;
  }
  return "other " + escape_controls(body);
}

// Length alone makes an order: any 44-byte body is split by position, without checking its
// characters. A link body is two bytes starting with "8"; all else stays Other with just the body.
DecodedFrame decode_frame(std::string_view body) {
  DecodedFrame f;
  f.body = std::string(body);
  if (body.size() == std::size_t(kOrderFrameSize - 2)) {
    f.kind = DecodedFrame::Kind::Order;
    auto group = [&](std::size_t at) {
      const std::string_view g = body.substr(at, kSlotGroupSize);
      return DecodedGroup{std::string(g.substr(0, 4)), std::string(g.substr(4, 3)),
                          std::string(g.substr(7, 4))};
    };
    f.loads[0] = group(0);
    f.filler = std::string(body.substr(kSlotGroupSize, kSlotGroupSize));
    f.loads[1] = group(2 * kSlotGroupSize);
    f.loads[2] = group(3 * kSlotGroupSize);
  } else if (body.size() == 2 && body[0] == '8') {
    f.kind = DecodedFrame::Kind::Link;
    f.link_code = body[1];
  }
  return f;
}

// A frame may arrive in pieces, since the state outlives the call. "ab" STX "82" ETX returns stray
// "ab" and then the frame "82". An ETX outside a frame is stray text itself.
std::vector<FrameScanner::Item> FrameScanner::feed(std::string_view bytes) {
  std::vector<Item> out;
  for (char c : bytes) {
    if (c == kSTX) {
      // A STX inside a frame starts it over: the broken start is kept as stray text.
      if (in_frame_) stray_ += kSTX + body_;
      // Stray bytes are handed out before the new frame begins, which keeps the items in order of
      // arrival.
      if (!stray_.empty()) out.push_back({false, std::exchange(stray_, {})});
      in_frame_ = true;
      body_.clear();
    } else if (c == kETX && in_frame_) {
      // The exchange hands the body out and leaves it empty for the next frame.
      out.push_back({true, std::exchange(body_, {})});
      in_frame_ = false;
    } else if (in_frame_) {
      body_.push_back(c);
    } else {
      stray_.push_back(c);
    }
  }
  return out;
}

// Feed releases stray bytes only when a STX follows, so without this call trailing ones would stay
// unseen.
std::optional<FrameScanner::Item> FrameScanner::flush_stray() {
  if (stray_.empty()) return std::nullopt;
  return Item{false, std::exchange(stray_, {})};
}

std::string escape_controls(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Read as unsigned, CP949 bytes from 0x80 up are not mistaken for control bytes and pass
  // unchanged.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

PortSettings parse_port_settings(std::string_view text) {
  auto fail = [&](const std::string& why) -> keld::Error {
    return keld::Error("통신 설정 \"" + escape_controls(text) + "\" 오류: " + why, "serial port");
  };
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == ',') {
      parts.push_back(xbase::trim(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last part has no comma behind it and is added here. An empty text thus counts as one part
  // and a trailing comma makes a fifth; both are refused.
  parts.push_back(xbase::trim(cur));
  if (parts.size() != 4) throw fail("speed,parity,data,stop expected");

  PortSettings s;
  // Seven digits at most keep stoi within int; a speed of 0 passes this test and is refused below.
  if (!all_digits(parts[0]) || parts[0].size() > 7) throw fail("speed");
  s.baud = std::stoi(parts[0]);
  if (s.baud <= 0) throw fail("speed");
  if (parts[1].size() != 1) throw fail("parity");
  // The length check comes first so the index is valid; a lower-case "n" is accepted as N.
  s.parity = ascii_upper(parts[1][0]);
  if (std::string_view("NEOMS").find(s.parity) == std::string_view::npos) throw fail("parity");
  if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8') throw fail("data bits");
  s.data_bits = parts[2][0] - '0';
  if (parts[3] != "1" && parts[3] != "2") throw fail("stop bits");
  s.stop_bits = parts[3][0] - '0';
  return s;
}

}  // namespace keld::plantlink
