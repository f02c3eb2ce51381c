#pragma once
// A working day with three orders and tickets issued by the real issue routine: order A (CODE 1,
// 30 m3) with t1 to t4 of 6.00 m3, order B (CODE 2, 20 m3) with t5, order C (CODE 3, 20 m3)
// without tickets. The working copy is refilled, a console counts recounts and queue refreshes,
// a printer keeps what it printed.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/station_fixture.h"
#include "core/console_interface.h"
#include "core/error.h"
#include "data/load_step.h"
#include "plantlink/queues.h"
#include "plantlink/ticket_issue.h"
#include "records/ticket_actions.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keldtest {

struct CountingConsole : keld::ConsoleInterface {
  int recounts = 0, queue_refreshes = 0;
  void tot_yejung() override { ++recounts; }
  void data_send(int) override {}
  int key_chk(std::string_view, int) override { return 1; }
  void refresh_queue(int unit) override { queue_refreshes += unit == 1; }
};

// Keeps what it was asked to print: "layout <stored name> <ticket number of the buffer record>
// [preview]", or "text" for a text page (its bytes kept in `raw`).
struct KeptPrinter : keld::TicketPrinter {
  std::vector<std::string> printed;
  std::string raw;
  bool text = false;  // the installation asks for text tickets
  std::string fails;  // a print that fails with this message
  bool text_tickets() const override { return text; }
  void print_layout(const std::filesystem::path& layout, const keld::LayoutSources& sources,
                    bool preview) override {
    if (!fails.empty()) throw keld::Error(fails);
    printed.push_back(
        "layout print\\" + layout.stem().string() + " " +
        (sources.main ? std::to_string(sources.main->integer("CONO")) : std::string("none")) +
        (preview ? " preview" : ""));
  }
  void print_raw(std::string_view bytes) override {
    printed.push_back("text");
    raw += bytes;
  }
};

class TicketDay : public StationTest {
 protected:
  TicketDay() : StationTest(true) { setup_day(); }

  // The day above on the current plant folder.
  void setup_day() {
    station->set_services(keld::Services{&dialogs, &status, &clock, &printer});
    keld::load_step(*station);
    station->set_console(&console);
    order(1, "100001", "0001", "1001", 30);
    order(2, "100002", "0002", "1002", 20);
    order(3, "100003", "0003", "1003", 20);
    const char* trucks[] = {"0101", "0102", "0103", "0104"};
    for (const char* t : trucks) issue(1, t);
    issue(2, "0105");
    actions().refill_copy();
    console.recounts = 0;
    console.queue_refreshes = 0;
    printer.printed.clear();
    dialogs.shown.clear();
  }

  // A fresh plant folder of its own with the same day.
  void new_day(const std::string& name) {
    station.reset();
    plant = tmp.path() / name;
    keld::data::create_plant(plant, true);
    station = new_station();
    setup_day();
  }

  keld::records::TicketActions actions(keld::records::TicketActionHooks h = {}) {
    return keld::records::TicketActions(*station, std::move(h));
  }

  void order(int code, const char* scode, const char* hcode, const char* bcode, int ye) {
    xbase::Table& y = station->areas.at(10);
    // A new day starts with a blank order 1.
    if (code == 1 && y.reccount() == 1) {
      y.go(1);
    } else {
      y.append_blank();
    }
    y.replace(xbase::Assignments{{"CODE", code},
                                 {"SCODE", scode},
                                 {"SAHO", xbase::cp949("거래처") + scode},
                                 {"HCODE", hcode},
                                 {"HYUN", xbase::cp949("현장") + hcode},
                                 {"BCODE", bcode},
                                 {"BHAP", "25-210-15"},
                                 {"PRT", 0},
                                 {"YE", ye},
                                 {"JAN", ye}});
  }

  // The real issue of a 6 m3 (or `m3`) load for schedule `code`, truck `cno`, unit 1.
  keld::plantlink::IssueOutcome issue(int code, const char* cno, const char* m3 = "6.00") {
    keld::plantlink::clear_slot(*station, 1, 1);
    keld::plantlink::write_slot(*station, 1, 1,
                                {{"CODE", code},
                                 {"CNO", cno},
                                 {"NAME", xbase::cp949("기사")},
                                 {"TIME", "0930"},
                                 {"LUBE", *xbase::Decimal::parse(m3)},
                                 {"S_LUBE", *xbase::Decimal::parse(m3)},
                                 {"BNO", "1"}});
    keld::plantlink::IssueOptions opt;
    opt.recount = false;
    auto r = keld::plantlink::issue_ticket(*station, 1, 1, opt);
    keld::plantlink::clear_slot(*station, 1, 1);
    return r;
  }

  // The working copy on record n, as the form's grid would have it.
  void select_copy(std::uint32_t n) { station->areas.at(13).go(n); }

  struct Pair {
    long long chek;
    std::string text;  // UTF-8, trimmed
    bool operator==(const Pair&) const = default;
  };
  static Pair pair_of(xbase::Table& t, std::uint32_t n) {
    t.go(n);
    return {t.integer("CHEK"), xbase::utf8(xbase::trim(t.text("CHEK_CONT")))};
  }
  Pair day_pair(std::uint32_t n) { return pair_of(station->areas.at(4), n); }
  Pair copy_pair(std::uint32_t n) { return pair_of(station->areas.at(13), n); }

  struct Row {
    std::string ch, jan;
    long long nuge;
  };
  Row row(int code) {
    xbase::Table& y = station->areas.at(10);
    const auto saved = y.recno();
    Row r{};
    for (y.go_top(); !y.eof(); y.skip()) {
      if (y.integer("CODE") == code) {
        r = {y.num("CH").to_string(2), y.num("JAN").to_string(2), y.integer("NUGE")};
        break;
      }
    }
    y.go(saved);
    return r;
  }

  // Every byte of the day's files and the working copy, to prove a step wrote nothing.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const std::string& p :
         {station->resolve_table(station->state.day_files.lcSJfname),
          station->resolve_table(station->state.day_files.lcYJfname),
          station->resolve_table("SODBF\\IM_SONG"), station->resolve_table("SODBF\\SONG3_PRT")}) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out[p] = s.str();
    }
    return out;
  }

  CountingConsole console;
  KeptPrinter printer;
};

}  // namespace keldtest
