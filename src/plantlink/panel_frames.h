#pragma once
// What travels on the batch panel's serial line, as bytes: the order frame and the link frame the
// console sends, and the status texts the panel sends back. Pure functions without Qt, shared by
// the station and the panel simulator.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/decimal.h"

namespace keld::plantlink {

constexpr char kSTX = '\x02';
constexpr char kETX = '\x03';
constexpr int kSlotGroupSize = 11;  // mix 4, volume 3, truck 4
constexpr int kOrderFrameSize = 46;
constexpr int kFrameSlots = 3;  // the panel is told the first three loads of the queue

// Eleven "0": a free slot, and the block between slot 1 and slot 2.
std::string zero_group();

// One load as the order frame needs it; texts are the stored bytes.
struct SlotOrder {
  std::string bcode;    // mix code
  xbase::Decimal lube;  // m3 the panel is to produce
  std::string cno;      // truck code
};

// The largest volume the 3-character field holds: 9.99 m3.
xbase::Decimal max_frame_volume();
// True when the volume can be sent: 0 to 9.99 m3 (a stored overflow never fits).
bool volume_fits(const xbase::Decimal& lube);

// Trimmed, left-padded with "0" and cut to its last `width` characters.
std::string zero_padded(std::string_view text, int width);
// The volume field: m3 x 100 as a whole number in 3 characters. nullopt when it does not fit.
std::optional<std::string> volume_field(const xbase::Decimal& lube);
// The 11 characters of one load. nullopt when its volume does not fit (see volume_fits).
std::optional<std::string> slot_group(const SlotOrder& order);

// STX, group 1, eleven "0", group 2, group 3, ETX. Throws keld::Error when a group is not 11
// characters.
std::string order_frame(const std::array<std::string, kFrameSlots>& groups);

// STX "8" c ETX. c is "2" when the console takes unit 1 off line.
std::string link_frame(char c);
constexpr char kLinkOffLine = '2';

// --- the panel's status texts

// A status text as the unit-1 receiver reads it: blanks removed, then every "B.NO" removed.
struct StatusReading {
  std::string rest;
  // No capital B, N or E in the rest: the text is passed through without effect.
  bool passes = true;
  // The letters that take effect, left to right, in capitals (lower case counts once the text
  // holds a capital letter).
  std::vector<char> events;
};
StatusReading read_status(std::string_view message);

// The unit-2 receiver's older reading: the first 10 characters of the trimmed text, no stripping
// and no pass-through test. Empty when the text is blank.
std::vector<char> read_status_unit2(std::string_view message);

// How a received text is shown in the message line: its first 40 characters, "...", its last 20,
// "(", its length right-aligned in 10, ")". Bytes as received.
std::string message_line(std::string_view message);

// The batch count as the label shows it: one character, "*" from 10 on.
std::string count_char(int count);

// --- decoding, for the panel side and the tools

struct DecodedGroup {
  std::string mix, volume, truck;  // the raw fields
  bool zero() const;
  // "1234/600/0012", or "-" for the zero group.
  std::string describe() const;
  // The volume in m3 (hundredths); nullopt when the field is not three digits.
  std::optional<xbase::Decimal> m3() const;
};

struct DecodedFrame {
  enum class Kind { Order, Link, Other };
  Kind kind = Kind::Other;
  std::string body;  // the bytes between STX and ETX
  std::array<DecodedGroup, kFrameSlots> loads{};
  std::string filler;  // the eleven characters between slot 1 and slot 2
  char link_code = 0;
  // One line: "order 1:1234/600/0012 2:- 3:-" (plus " filler:<x>" when it is not zeros),
  // "link 8<c>", or "other <escaped body>".
  std::string describe() const;
};
DecodedFrame decode_frame(std::string_view body);

// Splits a byte stream into frames. Bytes outside STX...ETX are kept as stray text.
class FrameScanner {
 public:
  struct Item {
    bool frame = false;  // false: stray bytes
    std::string bytes;   // the frame's body, or the stray bytes
  };
  // Feeds received bytes; returns the frames completed and the stray runs that a STX ended.
  std::vector<Item> feed(std::string_view bytes);
  // The stray bytes collected so far (for an idle line); a frame begun stays pending.
  std::optional<Item> flush_stray();
  bool in_frame() const { return in_frame_; }

 private:
  bool in_frame_ = false;
  std::string body_, stray_;
};

// Control bytes (below 0x20, 0x7F) as <xx>, everything else unchanged.
std::string escape_controls(std::string_view bytes);

// The serial line's settings as config.kel writes them: speed, parity letter, data bits, stop
// bits, joined by commas ("9600 ,N,8,1"; the speed may be blank-padded).
struct PortSettings {
  int baud = 9600;
  char parity = 'N';  // N E O M S
  int data_bits = 8;  // 5 to 8
  int stop_bits = 1;  // 1 or 2
};
// Throws keld::Error naming the text when it is not such a text.
PortSettings parse_port_settings(std::string_view text);

}  // namespace keld::plantlink
