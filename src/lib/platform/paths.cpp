/*
 * Builds both folders from environment variables, falling back to the account entry for the home
 * folder and to /tmp for the socket. Nothing is cached or checked for existence.
 */
#include "lib/platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace host::platform {
namespace {

// $HOME when set, else the home folder of the user's account entry.
std::string home_folder() {
  if (const char *home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd *found = nullptr;
  // getpwuid_r also returns 0 when no entry matches, so found is tested too. The entry's strings
  // lie in buffer, so the path is copied into the result before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> user_data_folder() {
#ifdef __APPLE__
  const std::string home = home_folder();
  if (home.empty()) return Failure{"no home folder found for the application data directory"};
  return std::filesystem::path(home) / "Library" / "Application Support";
#else
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char *data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/') {
    return std::filesystem::path(data_home);
  }
  const std::string home = home_folder();
  if (home.empty()) return Failure{"no home folder found for the application data directory"};
  return std::filesystem::path(home) / ".local" / "share";
#endif
}

std::filesystem::path instance_socket_folder() {
#ifndef __APPLE__
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
#endif
  return "/tmp";
}

}  // namespace host::platform
