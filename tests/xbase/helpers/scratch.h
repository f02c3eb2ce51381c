#pragma once
// Scratch folders and raw file access for the engine's tests. Fixtures are built by code in a
// private folder that disappears with the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/temp_folder.h"

namespace xbtest {

using ScratchDir = keldtest::TempFolder;
using keldtest::read_bytes;
using keldtest::write_bytes;

inline std::uint32_t le32(const std::string& b, std::size_t at) {
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
  };
  return u(at) | u(at + 1) << 8 | u(at + 2) << 16 | u(at + 3) << 24;
}

inline std::uint32_t le16(const std::string& b, std::size_t at) {
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
  };
  return u(at) | u(at + 1) << 8;
}

}  // namespace xbtest
