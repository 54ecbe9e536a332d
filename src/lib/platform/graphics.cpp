/*
 * Outside macOS, answers from the environment first, then from the names in the folder, without
 * opening any device.
 */
#include "lib/platform/graphics.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace host::platform {

bool has_hardware_gl(const std::filesystem::path &dri_folder) {
#ifdef __APPLE__
  (void)dri_folder;
  return true;
#else
  if (const char *software = std::getenv("LIBGL_ALWAYS_SOFTWARE")) {
    const std::string_view value = software;
    if (!value.empty() && value != "0" && value != "false") return false;
  }
  std::error_code error;
  // A missing or unreadable folder sets error, which skips the loop and gives false instead of
  // throwing.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
#endif
}

}  // namespace host::platform
