// src/shell/packaged_files.cpp — lookups in the table that embed_files.cmake generates.
#include "shell/packaged_files.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

extern "C" {
// The linker matches these extern "C" symbols by name alone, so the field order and types here
// have to agree with what the generator writes. A mismatch would still link and then read garbage.
struct EmbeddedFile {
  const char *path;
  const std::uint8_t *data;
  std::uint64_t size;
};
extern const EmbeddedFile chaekpyeolchim_packaged_files[];
extern const std::uint64_t chaekpyeolchim_packaged_file_count;
extern const std::uint8_t chaekpyeolchim_window_icon[];
extern const std::uint64_t chaekpyeolchim_window_icon_size;
}

namespace shell {
namespace {

// The table is converted and sorted once, on the first call, and left unchanged afterwards, so
// pointers handed out by find_packaged_file stay valid between calls. Entries are views of the
// embedded paths and bytes.
const std::vector<PackagedFile> &packaged_files() {
  static const std::vector<PackagedFile> files = [] {
    std::vector<PackagedFile> list;
    for (std::uint64_t i = 0; i < chaekpyeolchim_packaged_file_count; ++i) {
      const auto &file = chaekpyeolchim_packaged_files[i];
      list.push_back({file.path, {file.data, static_cast<std::size_t>(file.size)}});
    }
    // The generator sorts too; sorting here keeps the lookup right whatever its collation.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    return list;
  }();
  return files;
}

}  // namespace

const PackagedFile *find_packaged_file(std::string_view path) {
  const auto &files = packaged_files();
  // lower_bound yields the first entry not less than path, which may be another file or the end.
  // With "/a" and "/c" packaged, "/b" lands on "/c", so equality is tested before returning.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const PackagedFile &file, std::string_view wanted) { return file.path < wanted; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::size_t packaged_file_count() { return packaged_files().size(); }

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"pfb", "application/x-font-type1"},
      {"wasm", "application/wasm"},
      {"bcmap", "application/octet-stream"},
      {"icc", "application/vnd.iccprofile"},
      {"pdf", "application/pdf"},
  }};
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Dropping folders first
  // keeps their dots out: "/v1.2/LICENSE" has no extension.
  const auto name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/plain; charset=utf-8";
  const auto extension = name.substr(dot + 1);
  // The match is case-sensitive, so "PNG" falls through to the binary default.
  for (const auto &[known, type] : types) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

std::span<const std::uint8_t> window_icon_png() {
  return {chaekpyeolchim_window_icon, static_cast<std::size_t>(chaekpyeolchim_window_icon_size)};
}

}  // namespace shell
