// Writes the synthetic plant: bench_plant_gen <folder> [days] [tickets per day]
#include <chrono>
#include <cstdio>
#include <string>

#include "plant.h"

int main(int argc, char** argv) {
  // Both counts are optional; left out, they keep the PlantOptions defaults of 365 days and 1,500
  // tickets.
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <folder> [days] [tickets per day]\n", argv[0]);
    return 2;
  }
  keld::bench::PlantOptions opt;
  if (argc > 2) opt.days = std::stoi(argv[2]);
  if (argc > 3) opt.tickets_per_day = std::stoi(argv[3]);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    // With a matching stamp nothing is written, and the time printed is that of the check alone.
    const auto files = keld::bench::generate_plant(argv[1], opt);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("plant: %zu day files of %d tickets in %s/sodbf (%.1f s)\n", files.size(),
                opt.tickets_per_day, argv[1], s);
  } catch (const std::exception& e) {
    // A failure while writing exits with 1, apart from the 2 of wrong usage.
    std::fprintf(stderr, "bench_plant_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
