#pragma once
// The day log sedbf\SE<yymmdd>.TXT and the timed wait of the shared helpers.
#include <cstddef>
#include <string>
#include <string_view>

namespace keld {

class Station;

// One day log line: "//", hh:mm:ss, the text, "//", CR LF; CP949 on disk. Control bytes in the
// text (CR, LF, STX... received from the panel) are written as <xx> so one entry stays one line.
// Past kDayLogTextLimit bytes the text is cut (at a whole character) and the line says how many
// bytes were left out.
constexpr std::size_t kDayLogTextLimit = 512;
std::string day_log_line(std::string_view hhmmss, std::string_view cp949_text);

// Appends one entry to the start-up day's log and closes the file, so the entry is on disk when
// the call returns. A failure never interrupts the caller (the serial handling must go on); it is
// reported once in Text8.
void editlog(Station& station, std::string_view cp949_text);

// What the start tells before the console's load step has named the day log (a server that
// cannot be reached, another station on the folder) goes into the log of the start-up day.
void editlog_at_start(Station& station, std::string_view cp949_text);

// Waits the given seconds on the station clock's monotonic time. Only the serial receive path
// uses a blocking wait; the forms' status pauses use timers instead.
void delay_time(double seconds);

}  // namespace keld
