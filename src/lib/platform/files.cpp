/*
 * Selects the stat field and flush call at compile time; the returned time refers into the
 * caller's struct.
 */
#include "lib/platform/files.h"

#include <fcntl.h>
#include <unistd.h>

namespace host::platform {

const timespec &modification_time(const struct stat &facts) {
#ifdef __APPLE__
  return facts.st_mtimespec;
#else
  return facts.st_mtim;
#endif
}

int flush_to_device(int fd) {
#ifdef __APPLE__
  return fcntl(fd, F_FULLFSYNC);
#else
  return fsync(fd);
#endif
}

}  // namespace host::platform
