// src/lib/app_dirs.h — where the application keeps its own data, and its identity.
#pragma once
#include <string>

namespace host {

inline constexpr const char *kAppIdentifier = "app.chaekpyeolchim.desktop";

}  // namespace host
