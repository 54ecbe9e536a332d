// src/lib/platform/graphics.h — what the machine's graphics can do for the web view.
#pragma once

#include <filesystem>

namespace host::platform {

// Whether OpenGL draws on a graphics processor here. Under Linux that takes a DRM render node
// (`renderD*` in `dri_folder`) and Mesa not told to draw in software (LIBGL_ALWAYS_SOFTWARE set to
// anything but "0" or "false"); without them Mesa falls back to llvmpipe, OpenGL on the CPU. macOS
// always has a graphics processor.
bool has_hardware_gl(const std::filesystem::path &dri_folder = "/dev/dri");

}  // namespace host::platform
