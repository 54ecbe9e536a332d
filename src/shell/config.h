// src/shell/config.h — the fixed description of the application that the shell is built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowConfig {
  std::string label;
  std::string title;
  // Inner size when restored (the window is centred on the screen), and the smallest allowed.
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool maximized = false;
  // Shown from the first frame until the page has painted.
  Rgba background;
  // Files dragged onto the window are reported to the page.
  bool file_drop = false;
};

// What the page may ask of the shell beyond its own window; everything else is refused.
struct Permissions {
  bool open_dialog = false;
  // Address schemes that may be opened in the default browser ("http", "https").
  std::vector<std::string> link_schemes;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Sent with every response of the page's own origin and of the command bridge.
  std::string content_security_policy;
  WindowConfig window;
  Permissions permissions;
};

}  // namespace shell
