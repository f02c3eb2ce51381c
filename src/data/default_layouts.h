#pragma once
// The delivery-ticket layouts a new plant starts with: print\SONG1<p> (unit 1, SODBF\SONG_PRT),
// print\SONG2<p> (unit 2, SONG2_PRT) and print\SONG3<p> (re-issued, corrected and ad-hoc tickets,
// SONG3_PRT), each for the layout digits 0 and 1 of the ticket's PRT.
//
// Digit 0 is the plant's own form: a complete "레미콘 납품서" on blank A5 paper, with its boxes and
// labels. Digit 1 prints on another company's pre-printed form: the same values at the same
// places and nothing else, so the company's own boxes and labels show through. A plant changes
// either in the designer; they are ordinary layout files (reports/layout.h).
//
// Every layout reads record 1 of its buffer and the plant constants under the alias HOCHING.
#include <filesystem>
#include <string>

namespace keld::data {

// The stored name of a ticket layout: buffer 1, 2 or 3 and layout digit p ("print\SONG10").
std::string ticket_layout_name(int buffer, char digit);

// The text of the default layout of a buffer (1, 2, 3) and digit ('0' or '1'); keld::Error for
// others.
std::string default_ticket_layout(int buffer, char digit);

// Writes print\SONG10 ... print\SONG31 and the daily report's layouts (report_layouts.h) under
// the plant folder (the print folder is made when missing), replacing what is there.
void write_default_layouts(const std::filesystem::path& plant_dir);

}  // namespace keld::data
