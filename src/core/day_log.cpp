/*
 * Builds one log line from a time and a text, then appends it to the file named in the shared day
 * state. editlog opens and closes that file for each entry and keeps a flag in the station state,
 * so a lasting failure is shown once. editlog_at_start supplies the file name when none is set
 * yet.
 */
#include "core/day_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/paths.h"
#include "core/station.h"
#include "xbase/codepage.h"

namespace keld {

std::string day_log_line(std::string_view hhmmss, std::string_view text) {
  std::string line = "//";
  line.append(hhmmss);
  // A panel that sends a flood in one message must not make one line of it: the start of the
  // text is kept, cut at a whole character, and the size of the rest is said.
  std::string_view kept = text;
  if (text.size() > kDayLogTextLimit) {
    std::size_t cut = 0;
    // Walks character by character, so a two-byte character is never split. If its lead byte is
    // byte 511 of a 600-byte text, the cut stays at 511 and the line reports 89 bytes left out.
    while (cut < kDayLogTextLimit) {
      const std::size_t step =
          xbase::is_lead_byte(static_cast<unsigned char>(text[cut])) && cut + 1 < text.size() ? 2
                                                                                              : 1;
      if (cut + step > kDayLogTextLimit) break;
      cut += step;
    }
    kept = text.substr(0, cut);
  }
  for (unsigned char c : kept) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      line += buf;
    } else {
      line.push_back(char(c));
    }
  }
  if (kept.size() < text.size()) {
    line += xbase::cp949("...(" + std::to_string(text.size() - kept.size()) + " 바이트 줄임)");
  }
  line += "//\r\n";
  return line;
}

void editlog(Station& station, std::string_view text) {
  static_assert(sizeof(char) == 1);
  const std::string stamp = station.clock().now().time().toString("hh:mm:ss").toStdString();
  const std::string line = day_log_line(stamp, text);
  bool ok = false;
  try {
    const auto path = station.paths().resolve(station.state.day_files.lcSEfname);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) {
      out.write(line.data(), std::streamsize(line.size()));
      // Closing flushes the buffer, so a full disk may show only here; the result is therefore
      // tested afterwards.
      out.close();
      ok = !out.fail();
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok && !station.state.day_log_failed) {
    station.state.day_log_failed = true;
    station.status().set_text8("일지 기록 실패: " +
                               QString::fromStdString(station.state.day_files.lcSEfname));
  }
  // A success arms the message again for the next failure.
  if (ok) station.state.day_log_failed = false;
}

void editlog_at_start(Station& station, std::string_view text) {
  std::string& name = station.state.day_files.lcSEfname;
  // A name already set is kept.
  if (name.empty()) name = Paths::day_file(DayFile::DayLog, station.today());
  editlog(station, text);
}

void delay_time(double seconds) {
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace keld
