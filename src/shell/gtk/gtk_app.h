// src/shell/gtk/gtk_app.h — the application on GTK 3 and WebKitGTK 4.1: the event loop, the web
// context with the app:// and ipc:// schemes, the worker pool and the main window.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/gtk/ipc_bridge.h"
#include "shell/gtk/main_window.h"

namespace shell::gtk {

// Where the page comes from; commands are only taken from this origin.
#ifdef CHAEKPYEOLCHIM_DEV_SERVER_URL
inline constexpr std::string_view kPageOrigin = "http://localhost:1420";
inline constexpr std::string_view kPageUrl = CHAEKPYEOLCHIM_DEV_SERVER_URL;
#else
inline constexpr std::string_view kPageOrigin = "app://localhost";
inline constexpr std::string_view kPageUrl = "app://localhost/index.html";
#endif

class GtkApp final : public App {
 public:
  GtkApp(Config config, std::unique_ptr<host::StateRegistry> state, SetupHook setup, CommandHandler commands);
  ~GtkApp() override;

  int run(RunEventHandler on_run_event) override;
  void post(std::function<void()> work) override;
  void emit(std::string event, nlohmann::json payload) override;
  Window *window(std::string_view label) override;
  void grant_book_reads(std::string path) override;

  // For the backend's parts, on the main thread.
  MainWindow *main_window() { return window_.get(); }
  bool automation() const { return automation_; }
  using App::link_allowed;
  using App::open_dialog_allowed;

 protected:
  void start() override;

 private:
  void on_ready();
  void open_main_window();
  void on_window_destroyed();

  bool automation_ = false;
  WebKitWebContext *context_ = nullptr;
  PageEvents events_;
  std::unique_ptr<IpcBridge> bridge_;
  std::unique_ptr<MainWindow> window_;
  RunEventHandler on_run_event_;
};

}  // namespace shell::gtk
