#pragma once
// A ticket printer that kills its process as the paper would go out: the station dies in the
// middle of an issue, and the next start has to find what it left.
#include <csignal>
#include <filesystem>
#include <string_view>

#include "core/services.h"

namespace keldtest {

class DyingPrinter : public keld::TicketPrinter {
 public:
  void print_layout(const std::filesystem::path&, const keld::LayoutSources&, bool) override {
    ::raise(SIGKILL);
  }
  void print_raw(std::string_view) override { ::raise(SIGKILL); }
};

}  // namespace keldtest
