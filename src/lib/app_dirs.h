// src/lib/app_dirs.h — where the application keeps its own data, and its identity.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.h"

namespace host {

inline constexpr const char *kAppIdentifier = "app.chaekpyeolchim.desktop";

// The application data directory, which holds library.json and covers/:
// $XDG_DATA_HOME/app.chaekpyeolchim.desktop (an unset, empty or relative XDG_DATA_HOME means
// ~/.local/share); under __APPLE__ ~/Library/Application Support/app.chaekpyeolchim.desktop.
// Reads the environment on every call and creates nothing. Fails when no home folder can be named.
Result<std::filesystem::path> app_data_dir();

}  // namespace host
