/*
 * Turns a layout's stored name into its file path under the plant.
 */
#include "data/layout_files.h"

#include <string>

namespace keld::data {

std::filesystem::path layout_path(const keld::Paths& paths, std::string_view stored) {
  return paths.resolve(std::string(stored) + std::string(kLayoutExtension));
}

}  // namespace keld::data
