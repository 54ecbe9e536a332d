#include "lib/os_error.h"

#include <cstring>

namespace host {

std::string os_error_text(int err) {
  char buffer[256] = {};
  // glibc with _GNU_SOURCE has the variant that returns the text; elsewhere it fills the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char *text = strerror_r(err, buffer, sizeof buffer);
#else
  const char *text = strerror_r(err, buffer, sizeof buffer) == 0 ? buffer : "Unknown error";
#endif
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

Failure os_failure(int err) { return Failure{os_error_text(err)}; }

}  // namespace host
