// src/lib/platform/files.h — file calls that Linux and macOS spell differently.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace host::platform {

// The modification time of a file's facts.
const timespec &modification_time(const struct stat &facts);

// One attempt to push the file's data through to the storage device: fsync, or F_FULLFSYNC under
// __APPLE__ (where fsync stops at the drive's cache). 0, or -1 with errno set.
int flush_to_device(int fd);

}  // namespace host::platform
