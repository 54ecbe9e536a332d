// src/lib/platform/paths.h — the folders the platform sets aside for an application. The one place
// of src/lib that knows where Linux and macOS keep them.
#pragma once

#include <filesystem>

#include "lib/result.h"

namespace host::platform {

// The folder that holds each application's data folder: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share; under __APPLE__ ~/Library/Application Support. Reads the environment on
// every call and creates nothing. Fails when no home folder can be named.
Result<std::filesystem::path> user_data_folder();

// The folder of the single-instance socket: $XDG_RUNTIME_DIR when set (a per-user 0700 folder),
// else /tmp; macOS always /tmp.
std::filesystem::path instance_socket_folder();

}  // namespace host::platform
