// src/app_config.cpp — the application's fixed configuration, compiled in.
#include "app_config.h"

#include "lib/app_dirs.h"

shell::Config app_config() {
  shell::Config config;
  config.product_name = "책펼침";
  config.version = "1.0.0";
  config.identifier = host::kAppIdentifier;
  // The command bridge's own origin is ipc://localhost.
  config.content_security_policy =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
      "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; "
      "connect-src 'self' ipc: ipc://localhost";

  shell::WindowConfig &window = config.window;
  window.label = "main";
  window.title = "책펼침";
  window.width = 1440;
  window.height = 920;
  window.min_width = 820;
  window.min_height = 560;
  window.maximized = true;
  window.background = {255, 240, 227, 255};  // #FFF0E3, the page's own background
  window.file_drop = true;
  // No keyboard shortcut zooms the page: WebKitGTK has none of its own and the shell adds none.

  config.permissions.open_dialog = true;
  config.permissions.link_schemes = {"http", "https"};
  return config;
}
