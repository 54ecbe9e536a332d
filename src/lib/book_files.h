// src/lib/book_files.h — the book files themselves: their facts, their bytes, and folder scans.
// Only ever reads; every call opens what it needs and closes it before returning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/bridge.h"
#include "lib/result.h"

namespace host {

inline constexpr std::uint64_t kReadRangeCap = 33554432;  // bytes in one read_range reply
inline constexpr std::size_t kListPdfsCap = 2000;         // paths in one list_pdfs reply
inline constexpr int kListPdfsDepth = 4;                  // folder levels below the chosen one

// {"size": bytes, "modifiedMs": ms since the epoch, 0 when invalid or before 1970}, in that
// order, links followed. Fails with the OS error text, or "파일이 아닙니다: <path>" for a non-regular file.
Result<nlohmann::ordered_json> file_info(const std::string &path);

// Up to min(length, kReadRangeCap) bytes from offset; fewer at the end of the file. Fails with the
// OS error text, discarding partial reads.
Result<Bytes> read_range(const std::string &path, std::uint64_t offset, std::uint64_t length);

// read_range into memory of the caller's own: `buffer_for(n)` gives room for the at most n bytes
// wanted (n may be 0), and the number of bytes read comes back. For readers that must not pay for
// a zero-filled vector and a copy out of it.
Result<std::size_t> read_range_into(const std::string &path, std::uint64_t offset, std::uint64_t length,
                                    const std::function<std::uint8_t *(std::size_t)> &buffer_for);

// The visible regular *.pdf files in directory and its visible subfolders down to kListPdfsDepth
// levels, never following links inside the tree, at most kListPdfsCap, sorted by bytes. Fails
// only with "폴더가 아닙니다: <directory>".
Result<nlohmann::json> list_pdfs(const std::string &directory);

}  // namespace host
