#pragma once
// Where a plant keeps its layout files (reports/layout.h gives their format), and the font the
// default layouts name.
#include <filesystem>
#include <string_view>

#include "core/paths.h"

namespace keld::data {

// Layout files are stored under the stored name the system uses ("print\SONG10") plus this.
inline constexpr std::string_view kLayoutExtension = ".lay";
// The real path of the layout of a stored name ("print\SONG10" -> <plant>/print/SONG10.lay).
std::filesystem::path layout_path(const keld::Paths& paths, std::string_view stored);
// The font every default layout names: Hangul needs it (fonts-nanum), and naming it keeps the
// output the same on every station.
inline constexpr std::string_view kDefaultFont = "NanumGothic";

}  // namespace keld::data
