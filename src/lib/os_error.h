// src/lib/os_error.h — operating-system failures in the wording every command uses.
#pragma once

#include <string>

#include "lib/result.h"

namespace host {

// "<the system's text for err> (os error <err>)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

// A Failure carrying os_error_text(err).
Failure os_failure(int err);

}  // namespace host
