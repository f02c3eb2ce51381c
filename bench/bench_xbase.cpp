// Figures of the table engine over the synthetic plant, one line each:
//   a year's full scan (every field of every row decoded) through scan() and through go/skip,
//   the same scan with shapelib, both adding up every field and checked against each other, the
//   ratio to it and to a raw read() of the same bytes (the floor);
//   appends per second into one shared table with locking, one process and four.
// Usage: bench_xbase <plant folder> [runs]. Each figure is the median of the runs.
#include <fcntl.h>
#include <shapefil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "figure.h"
#include "plant.h"
#include "xbase/parallel.h"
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

// What a full scan adds up, per field: the sum of every number (in units of the field's
// decimals) and the count of filled dates and non-blank texts, with the sum of the dates as
// yyyymmdd. Both scans must agree on every entry, so neither can skip the decoding.
struct ScanTotals {
  std::uint64_t rows = 0;
  std::vector<long long> sums;
  std::vector<long long> filled;
  void size_for(int fields) {
    if (sums.empty()) {
      sums.assign(std::size_t(fields), 0);
      filled.assign(std::size_t(fields), 0);
    }
  }
  bool operator==(const ScanTotals&) const = default;
};

// Blanks and NULs only; eight bytes at a time (a blank byte has no bit but 0x20).
bool blank(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & ~0x2020202020202020ull) != 0) return false;
  }
  for (; i < s.size(); ++i) {
    if ((s[i] & ~0x20) != 0) return false;
  }
  return true;
}

constexpr long long kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Decodes every field of every row the way the station's code reads them, through the typed
// reads of the current row, into one file's totals (kept apart from the year's so that the
// compiler may hold them while the row is decoded).
class RowDecoder {
 public:
  explicit RowDecoder(const xbase::Table& t) {
    for (const xbase::FieldDef& f : t.fields()) {
      types_.push_back(f.type);
      decimals_.push_back(f.decimals);
    }
    sums_.assign(types_.size(), 0);
    filled_.assign(types_.size(), 0);
  }

  void row(const xbase::Table& t) {
    const int n = static_cast<int>(types_.size());
    long long* sums = sums_.data();
    long long* filled = filled_.data();
    for (int i = 0; i < n; ++i) {
      switch (types_[std::size_t(i)]) {
        case xbase::FieldType::Numeric: {
          const xbase::Decimal d = t.num(i);
          if (d.is_overflow()) break;
          const int decimals = decimals_[std::size_t(i)];
          sums[i] += d.scale() == decimals ? d.units() : d.rounded(decimals).units();
          break;
        }
        case xbase::FieldType::Date: {
          const xbase::Date d = t.date(i);
          if (d.empty()) break;
          ++filled[i];
          sums[i] += d.year * 10000 + d.month * 100 + d.day;
          break;
        }
        default: {
          const std::string_view v = t.view(i);
          filled[i] += (v.front() != ' ' && v.front() != '\0') || !blank(v);
        }
      }
    }
    ++rows_;
  }

  void add_to(ScanTotals& out) const {
    out.size_for(static_cast<int>(types_.size()));
    for (std::size_t i = 0; i < types_.size(); ++i) {
      out.sums[i] += sums_[i];
      out.filled[i] += filled_[i];
    }
    out.rows += rows_;
  }

 private:
  std::vector<xbase::FieldType> types_;
  std::vector<int> decimals_;
  std::vector<long long> sums_;
  std::vector<long long> filled_;
  std::uint64_t rows_ = 0;
};

ScanTotals scan_xbase(const std::vector<std::string>& files, bool use_scan) {
  ScanTotals totals;
  xbase::Session session;
  xbase::DeletedGuard all(session, true);
  for (const std::string& p : files) {
    xbase::Table t = xbase::Table::open(session, p);
    RowDecoder decode(t);
    if (use_scan) {
      t.scan([&](const xbase::Table& row) { decode.row(row); });
    } else {
      for (t.go_top(); !t.eof(); t.skip()) decode.row(t);
    }
    decode.add_to(totals);
  }
  return totals;
}

// The same scan with the files spread over `workers` threads, each with a session of its own,
// and the files' totals added up in the files' order afterwards.
ScanTotals scan_xbase_parallel(const std::vector<std::string>& files, unsigned workers) {
  std::vector<ScanTotals> per_file(files.size());
  xbase::ParallelOptions opt;
  opt.workers = workers;
  opt.show_deleted = true;
  xbase::parallel_items(
      files.size(),
      [&](std::size_t i, xbase::Session& session) {
        xbase::Table t = xbase::Table::open(session, files[i]);
        RowDecoder decode(t);
        t.scan([&](const xbase::Table& row) { decode.row(row); });
        decode.add_to(per_file[i]);
      },
      opt);
  ScanTotals totals;
  for (const ScanTotals& f : per_file) {
    totals.size_for(static_cast<int>(f.sums.size()));
    for (std::size_t k = 0; k < f.sums.size(); ++k) {
      totals.sums[k] += f.sums[k];
      totals.filled[k] += f.filled[k];
    }
    totals.rows += f.rows;
  }
  return totals;
}

ScanTotals scan_shapelib(const std::vector<std::string>& files) {
  ScanTotals totals;
  for (const std::string& p : files) {
    DBFHandle h = DBFOpen(p.c_str(), "rb");
    if (h == nullptr) throw std::runtime_error("shapelib cannot open " + p);
    const int n = DBFGetRecordCount(h), nf = DBFGetFieldCount(h);
    totals.size_for(nf);
    std::vector<DBFFieldType> types(static_cast<std::size_t>(nf));
    std::vector<int> decimals(static_cast<std::size_t>(nf));
    for (int i = 0; i < nf; ++i) {
      int width = 0;
      types[std::size_t(i)] = DBFGetFieldInfo(h, i, nullptr, &width, &decimals[std::size_t(i)]);
    }
    for (int r = 0; r < n; ++r) {
      for (int i = 0; i < nf; ++i) {
        const std::size_t k = std::size_t(i);
        switch (types[k]) {
          case FTInteger:
            totals.sums[k] += DBFReadIntegerAttribute(h, r, i);
            break;
          case FTDouble:
            totals.sums[k] += std::llround(DBFReadDoubleAttribute(h, r, i) * kPow10[decimals[k]]);
            break;
          case FTDate: {
            // shapelib hands dates out as text.
            const char* s = DBFReadStringAttribute(h, r, i);
            if (blank(s)) break;
            ++totals.filled[k];
            totals.sums[k] += std::atol(s);
            break;
          }
          default:
            totals.filled[k] += !blank(DBFReadStringAttribute(h, r, i));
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

    ScanTotals ours, skip, theirs, spread;
    const unsigned workers = xbase::range_workers(files.size());
    const double t_par = time_median(runs, [&] { spread = scan_xbase_parallel(files, workers); });
    const double t_scan = time_median(runs, [&] { ours = scan_xbase(files, true); });
    const double t_skip = time_median(runs, [&] { skip = scan_xbase(files, false); });
    const double t_shp = time_median(runs, [&] { theirs = scan_shapelib(files); });
    std::uint64_t raw = 0;
    const double t_raw = time_median(runs, [&] { raw = raw_read(files); });
    if (ours.rows == 0 || !(ours == theirs) || !(skip == ours) || !(spread == ours)) {
      throw std::runtime_error("the scans disagree on the sums and counts of the fields");
    }
    if (raw != bytes) throw std::runtime_error("the raw read missed bytes");

    std::printf("year: %zu day files, %llu rows, %.1f MB; median of %d runs\n", files.size(),
                static_cast<unsigned long long>(ours.rows), mb, runs);
    const auto line = [&](const char* what, double s) {
      std::printf("%-34s %8.3f s  %10.0f rows/s  %8.1f MB/s\n", what, s,
                  static_cast<double>(ours.rows) / s, mb / s);
    };
    std::printf("scan year, xbase scan() on %u workers: %.3f s (%.0f rows/s, %.1f MB/s)\n", workers,
                t_par, static_cast<double>(ours.rows) / t_par, mb / t_par);
    line("scan year, xbase scan(), 1 thread:", t_scan);
    line("scan year, xbase go_top/skip:", t_skip);
    line("scan year, shapelib:", t_shp);
    line("raw read() of the files (floor):", t_raw);
    std::printf("%-34s %8.2f (scan()) %6.2f (go_top/skip), goal below 0.5\n",
                "ratio xbase/shapelib time:", t_scan / t_shp, t_skip / t_shp);
    std::printf("%-34s %8.2f (scan() on %u workers), goal within 2; %.2f on one thread\n",
                "ratio xbase/raw read() time:", t_par / t_raw, workers, t_scan / t_raw);
    std::printf("%-34s every numeric field's sum, every date and non-blank text count\n",
                "xbase and shapelib agree on:");

    const std::string tmp = (std::filesystem::path(argv[1]) / "append-bench").string();
    std::filesystem::create_directories(tmp);
    const double one = appends_per_second(tmp, 1, 4000, runs);
    std::printf("%-34s %10.0f appends/s\n", "appends, 1 process, locked:", one);
    const double four = appends_per_second(tmp, 4, 1000, runs);
    std::printf("%-34s %10.0f appends/s (all processes together)\n",
                "appends, 4 processes, locked:", four);
    std::filesystem::remove_all(tmp);
    using keld::bench::figure;
    using keld::bench::Goal;
    figure("year_scan_vs_shapelib", t_scan / t_shp, "ratio", Goal::Below, 0.5);
    figure("year_scan_vs_raw_read", t_par / t_raw, "ratio", Goal::AtMost, 2.0);
    keld::bench::reported("year_scan_vs_raw_read_one_thread", t_scan / t_raw, "ratio");
    keld::bench::reported("year_scan_workers", workers, "threads");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_xbase: %s\n", e.what());
    return 1;
  }
  return 0;
}
