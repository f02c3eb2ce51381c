#pragma once
// Printing an issued ticket: the choice between the text ticket page and the report layouts (the
// print modes), and the text ticket page itself, which goes byte for byte to the printer port for
// the stations whose dot-matrix printers take the paper's own pre-printed ticket.
//
// The text page: 48 lines of CP949 bytes, each ended by a line feed alone, no form feed. Every
// printed line carries the ticket twice, the left copy and, after a run of blanks, the right one.
// Enlarged width is switched by ESC "W1"/ESC "W0", enlarged height by ESC "y1"/ESC "y0". Fields
// print at their stored width and cuts count bytes, so a cut may split a Hangul syllable exactly
// as the printer has always received it; numbers too wide for their place print as asterisks.
#include <string>
#include <string_view>

#include "reports/layout.h"
#include "xbase/decimal.h"
#include "xbase/table.h"

namespace keld {
class Station;
}

namespace keld::reports {

inline constexpr int kTextTicketLines = 48;

// The page of the current record of a print buffer (SONG_BUF), with the plant constants from the
// current record of HOCHING and the day total the console showed before this ticket was counted
// (Text2). A buffer or constants table without one of the fields is an xbase::Error.
std::string text_ticket_page(const xbase::Table& buffer, const xbase::Table& hoching,
                             const xbase::Decimal& day_total);

// The work area of a print buffer by the selector print_data takes: "" SONG_PRT (14), "2"
// SONG2_PRT (17), "3" SONG3_PRT (18). keld::Error for another selector.
int print_buffer_area(std::string_view which);

// Writes the text page of record 1 of the selected buffer to REPORT.txt in the working folder
// (replacing it) and hands the same bytes to the station's TicketPrinter for its raw port (a
// station without a printer only gets the file). The day total is the console's shipped total as
// it stands. Throws keld::Error naming the file or port that could not be written; REPORT.txt
// keeps the page even when the port fails.
void print_data(Station& station, const std::string& which);

// What printing an issued ticket of a unit does.
enum class TicketOutput { TextPage, Layout, Preview, Nothing };

// The print modes: printing on (송장인쇄 1) with text tickets gives the text page, printing on
// otherwise the layout straight to the printer; printing off previews the layout, for unit 2 only
// when config.etc exists in the working folder.
TicketOutput ticket_output(int 송장인쇄, bool text_tickets, int unit, bool config_etc_exists);

// Whether the station prints tickets as text: the station's prt_use is "DOS" (so also its
// station_config.text_tickets), or the installation asks for it of the station's printer.
bool text_tickets(const Station& station);

// The sources of a ticket layout: record 1 of the buffer in `buffer_area` (14, 17, 18) and the
// plant constants (work area 9, when open) under the alias HOCHING. Moves the buffer to record 1.
LayoutSources ticket_sources(Station& station, int buffer_area);

// Prints the ticket just issued for unit 1 or 2 (from SONG_PRT or SONG2_PRT) through the
// station's TicketPrinter as the print modes say: the text page (print_data), or the layout
// print\SONG<unit><p> over ticket_sources, p being
// the buffer record's PRT digit (kept in print_settings.pprt). A station without a printer
// issues tickets without output. keld::Error for another unit or a PRT that is not a digit.
void print_ticket(Station& station, int unit);

}  // namespace keld::reports
