// src/lib/library_file.h — library.json in the application data directory: read whole, replaced
// whole through library.json.tmp, saves one at a time under LibraryLock.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.h"
#include "lib/state.h"

namespace host {

inline constexpr int kLibraryMaxDepth = 127;

// Succeeds when text is exactly one JSON value (white space around it allowed) whose arrays and
// objects nest at most kLibraryMaxDepth levels; otherwise a message ending " at line L column C".
Result<void> check_json_text(std::string_view text);

// The text of library.json as a JSON string; null when the file or its folder does not exist.
Result<nlohmann::json> load_library();

struct SaveOptions {
  // First copy the current library.json, byte for byte, to a new library.json.bad-<ms> beside it.
  bool set_aside = false;
  // Test seam: the save's file operations are counted from 1 and this one fails with EIO
  // instead of running; 0 injects nothing.
  int fail_operation = 0;
};

// Checks text, then under the lock writes it to library.json.tmp, flushes it to stable storage and
// renames it over library.json. Returns null. An exception escaping the locked region poisons the
// lock; a poisoned lock fails every later save with "poisoned lock: another task failed inside".
Result<nlohmann::json> save_library(LibraryLock &lock, std::string_view text, SaveOptions options = {});

}  // namespace host
