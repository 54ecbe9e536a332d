// src/shell/gtk/appearance.h — following the desktop's light or dark setting.
#pragma once

namespace shell::gtk {

// Reads the desktop portal's colour scheme, and keeps reading it, into GTK's dark-theme
// preference, which the window and the page's prefers-color-scheme follow. Without a portal
// (no session bus) GTK's own theme decides.
void follow_system_appearance();

}  // namespace shell::gtk
