// Figures of the table engine over the synthetic plant, one line each:
//   a year's full scan (every field of every row decoded) through scan() and through go/skip,
//   the same scan with shapelib and the ratio, a raw read of the same bytes as the floor;
//   appends per second into one shared table with locking, one process and four.
// Usage: bench_xbase <plant folder> [runs]. Each figure is the median of the runs.
#include <fcntl.h>
#include <shapefil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plant.h"
#include "xbase/table.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs fn once to warm the page cache and the allocator, then `runs` times; median seconds.
double time_median(int runs, const std::function<void()>& fn) {
  fn();
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    t.push_back(seconds_since(t0));
  }
  return median(t);
}

struct ScanTotals {
  std::uint64_t rows = 0;
  std::uint64_t check = 0;  // folded from every decoded value, so nothing is skipped
};

// Decodes every field of the current row the way the station's code reads them.
void decode_row(const xbase::Table& t, ScanTotals& out) {
  const xbase::Structure& f = t.fields();
  for (int i = 0; i < static_cast<int>(f.size()); ++i) {
    switch (f[static_cast<std::size_t>(i)].type) {
      case xbase::FieldType::Numeric:
        out.check += static_cast<std::uint64_t>(t.num(i).units());
        break;
      case xbase::FieldType::Date:
        out.check += static_cast<std::uint64_t>(t.date(i).day);
        break;
      default:
        out.check += t.text(i).size();
    }
  }
  ++out.rows;
}

ScanTotals scan_xbase(const std::vector<std::string>& files, bool use_scan) {
  ScanTotals totals;
  xbase::Session session;
  xbase::DeletedGuard all(session, true);
  for (const std::string& p : files) {
    xbase::Table t = xbase::Table::open(session, p);
    if (use_scan) {
      t.scan([&](const xbase::Table& row) { decode_row(row, totals); });
    } else {
      for (t.go_top(); !t.eof(); t.skip()) decode_row(t, totals);
    }
  }
  return totals;
}

ScanTotals scan_shapelib(const std::vector<std::string>& files) {
  ScanTotals totals;
  for (const std::string& p : files) {
    DBFHandle h = DBFOpen(p.c_str(), "rb");
    if (h == nullptr) throw std::runtime_error("shapelib cannot open " + p);
    const int n = DBFGetRecordCount(h), nf = DBFGetFieldCount(h);
    std::vector<DBFFieldType> types(static_cast<std::size_t>(nf));
    for (int i = 0; i < nf; ++i) {
      types[static_cast<std::size_t>(i)] = DBFGetFieldInfo(h, i, nullptr, nullptr, nullptr);
    }
    for (int r = 0; r < n; ++r) {
      totals.check += static_cast<std::uint64_t>(DBFIsRecordDeleted(h, r));
      for (int i = 0; i < nf; ++i) {
        switch (types[static_cast<std::size_t>(i)]) {
          case FTInteger:
            totals.check += static_cast<std::uint64_t>(DBFReadIntegerAttribute(h, r, i));
            break;
          case FTDouble:
            totals.check += static_cast<std::uint64_t>(DBFReadDoubleAttribute(h, r, i) * 100);
            break;
          case FTDate: {
            // shapelib hands dates out as text; the day is what a reader would parse from it.
            const char* s = DBFReadStringAttribute(h, r, i);
            totals.check += static_cast<std::uint64_t>(std::atoi(s + 6));
            break;
          }
          default:
            totals.check += std::char_traits<char>::length(DBFReadStringAttribute(h, r, i));
        }
      }
      ++totals.rows;
    }
    DBFClose(h);
  }
  return totals;
}

std::uint64_t raw_read(const std::vector<std::string>& files) {
  std::vector<char> buf(1 << 20);
  std::uint64_t bytes = 0;
  for (const std::string& p : files) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + p);
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
      bytes += static_cast<std::uint64_t>(n);
    ::close(fd);
  }
  return bytes;
}

// One station's run of ticket appends: the number is taken under the header lock from the
// last row, as the ticket issue does.
void append_tickets(const std::string& path, int n, unsigned seed) {
  xbase::Session session;
  xbase::Table t = xbase::Table::open(session, path);
  keld::bench::TicketMaker maker(seed);
  const xbase::Date day{2024, 3, 1};
  for (int i = 0; i < n; ++i) {
    xbase::Lock header = t.lock_header();
    t.go_bottom();
    const int cono = t.eof() ? 1 : static_cast<int>(t.integer("CONO") % 9999 + 1);
    t.append(maker.make(day, cono));
  }
}

double appends_per_second(const std::string& dir, int processes, int per_process, int runs) {
  const std::string path = dir + "/APPEND.DBF";
  std::vector<double> rates;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms up
    xbase::Table::create(path, keld::bench::ticket_structure());
    const auto t0 = Clock::now();
    if (processes == 1) {
      append_tickets(path, per_process, 7);
    } else {
      std::vector<pid_t> kids;
      std::fflush(nullptr);
      for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
          int rc = 0;
          try {
            append_tickets(path, per_process, 7 + static_cast<unsigned>(p));
          } catch (const std::exception& e) {
            std::fprintf(stderr, "append process: %s\n", e.what());
            rc = 1;
          }
          ::_exit(rc);
        }
        kids.push_back(pid);
      }
      for (pid_t k : kids) {
        int status = 0;
        ::waitpid(k, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          throw std::runtime_error("an append process failed");
        }
      }
    }
    const double s = seconds_since(t0);
    xbase::Session check;
    if (xbase::Table::open(check, path).reccount() !=
        static_cast<std::uint32_t>(processes * per_process)) {
      throw std::runtime_error("appends went missing");
    }
    if (run > 0) rates.push_back(processes * per_process / s);
  }
  return median(rates);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <plant folder> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    keld::bench::PlantOptions opt;
    const std::vector<std::string> files = keld::bench::generate_plant(argv[1], opt);
    std::uint64_t bytes = 0;
    for (const auto& f : files) bytes += std::filesystem::file_size(f);
    const double mb = static_cast<double>(bytes) / 1e6;

    ScanTotals ours, skip, theirs;
    const double t_scan = time_median(runs, [&] { ours = scan_xbase(files, true); });
    const double t_skip = time_median(runs, [&] { skip = scan_xbase(files, false); });
    const double t_shp = time_median(runs, [&] { theirs = scan_shapelib(files); });
    std::uint64_t raw = 0;
    const double t_raw = time_median(runs, [&] { raw = raw_read(files); });
    if (ours.rows != theirs.rows || skip.rows != ours.rows || skip.check != ours.check) {
      throw std::runtime_error("the scans disagree on the rows");
    }

    std::printf("year: %zu day files, %llu rows, %.1f MB; median of %d runs\n", files.size(),
                static_cast<unsigned long long>(ours.rows), mb, runs);
    const auto line = [&](const char* what, double s) {
      std::printf("%-34s %8.3f s  %10.0f rows/s  %8.1f MB/s\n", what, s,
                  static_cast<double>(ours.rows) / s, mb / s);
    };
    line("scan year, xbase scan():", t_scan);
    line("scan year, xbase go_top/skip:", t_skip);
    line("scan year, shapelib:", t_shp);
    line("raw read() of the files (floor):", t_raw);
    std::printf("%-34s %8.2f (scan()) %6.2f (go_top/skip), goal below 1.0\n",
                "ratio xbase/shapelib time:", t_scan / t_shp, t_skip / t_shp);
    (void)raw;

    const std::string tmp = (std::filesystem::path(argv[1]) / "append-bench").string();
    std::filesystem::create_directories(tmp);
    const double one = appends_per_second(tmp, 1, 4000, runs);
    std::printf("%-34s %10.0f appends/s\n", "appends, 1 process, locked:", one);
    const double four = appends_per_second(tmp, 4, 1000, runs);
    std::printf("%-34s %10.0f appends/s (all processes together)\n",
                "appends, 4 processes, locked:", four);
    std::filesystem::remove_all(tmp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_xbase: %s\n", e.what());
    return 1;
  }
  return 0;
}
