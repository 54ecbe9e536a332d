// src/shell/packaged_files.h — the UI files compiled into the executable, by the path they are
// served under, and the content type that goes with a file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

struct PackagedFile {
  std::string_view path;  // "/index.html"
  std::span<const std::uint8_t> data;
};

// The file served at path, or nothing when it is not packaged.
const PackagedFile *find_packaged_file(std::string_view path);
std::size_t packaged_file_count();

// The content type for the file's extension; licence files without one are plain text.
std::string_view content_type_for(std::string_view path);

// The 32 × 32 PNG of the application icon, for the window.
std::span<const std::uint8_t> window_icon_png();

}  // namespace shell
