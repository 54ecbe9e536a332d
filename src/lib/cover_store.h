// src/lib/cover_store.h — cover images kept between runs, one file per key in covers/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/bridge.h"
#include "lib/result.h"

namespace host {

// 8 to 64 characters, each 0-9, a-f or A-F.
bool is_valid_cover_key(std::string_view key);

// The stored cover; empty bytes when nothing is stored under a valid key. Fails with
// "잘못된 표지 키" for a malformed key, touching nothing.
Result<Bytes> cover_load(std::string_view key);

// Stores body as covers/<key>.jpg, replacing what was there in one step: the file holds either its
// previous bytes or all of body, never part of it, and a failed save leaves no temporary file. key
// is the x-cover-key header (nullopt when absent). Returns null. Fails with "잘못된 표지 키" for a
// missing or malformed key. Test seam: fail_operation makes the save's n-th file operation (counted
// from 1) fail with EIO instead of running; 0 injects nothing.
Result<nlohmann::json> cover_save(std::optional<std::string_view> key, std::span<const std::uint8_t> body,
                                  int fail_operation = 0);

}  // namespace host
