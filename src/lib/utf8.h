// src/lib/utf8.h — turning bytes from the outside (paths, arguments, socket messages) into text.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD (one per maximal invalid
// subpart, as WHATWG and Unicode recommend).
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace host
