// src/shell/app.h — the web-view shell the host is built on: a builder that takes services, state,
// the setup hook and the command handler in order, and the running application they make. The
// backend (src/shell/gtk) supplies the window, the web view and the event loop behind this.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/bridge.h"
#include "lib/state.h"
#include "shell/config.h"

namespace shell {

class App;

// Something the application offers besides its window, initialised while the application is
// built, in registration order. Returning false ends the launch there, before anything is shown
// (a second launch that handed over); throwing fails the start-up.
struct Service {
  std::string name;
  std::function<bool(App &)> initialize;
};

// The native open dialog for PDF files or a folder, as far as the permissions allow it.
Service open_dialog_service();
// Opening addresses in the default browser, for the schemes the permissions name.
Service external_opener_service();

struct RunEvent {
  enum class Kind { Ready, OpenDocuments, Exit };
  Kind kind;
  // OpenDocuments: the addresses of the files to open.
  std::vector<std::string> urls;
};

using SetupHook = std::function<void(App &)>;
using CommandHandler = std::function<host::Outcome(App &, const host::Request &)>;
using RunEventHandler = std::function<void(App &, const RunEvent &)>;

// A start-up that cannot go on: a service, the configuration, the display or the web view failed.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A window of the application; used on the main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual void unminimize() = 0;
  // Gives the window keyboard focus, which also brings it to the front.
  virtual void focus() = 0;
};

class App {
 public:
  virtual ~App() = default;

  const Config &config() const { return config_; }
  // Every thread may read the registry; it is complete before the event loop starts.
  host::StateRegistry &state() { return *state_; }

  // Runs the event loop: on ready, opens the main window on the page and runs the setup hook.
  // Returns the exit status once the last window has closed.
  virtual int run(RunEventHandler on_run_event) = 0;
  // Any thread: runs the function on the main loop.
  virtual void post(std::function<void()> work) = 0;
  // Any thread: sends an event to the page; events sent before the page exists wait for it.
  virtual void emit(std::string event, nlohmann::json payload) = 0;
  // Main thread: the window with that label, or null.
  virtual Window *window(std::string_view label) = 0;
  // Any thread: lets the page read this book's bytes through the web view's fast path, which
  // follows read_range (a backend without one ignores it). The host grants only files it has
  // described to the page; the grant reaches the page before any reply sent after this call.
  virtual void grant_book_reads(std::string path) = 0;

  // Runs a command through the command handler. A command declared to admit a book (boundary.h)
  // grants it the fast path when it succeeds, before its reply is sent: the page describes a
  // book before it reads it.
  host::Outcome run_command(const host::Request &request);

  // Main thread, during build: what the registered services make available.
  void provide_open_dialog() { has_open_dialog_ = true; }
  void provide_external_opener() { has_external_opener_ = true; }

 protected:
  App(Config config, std::unique_ptr<host::StateRegistry> state, SetupHook setup, CommandHandler commands)
      : config_(std::move(config)), state_(std::move(state)), setup_(std::move(setup)),
        commands_(std::move(commands)) {}

  // Brings up the backend after the services (display, web context, schemes); throws StartupError.
  virtual void start() = 0;

  bool open_dialog_allowed() const { return has_open_dialog_ && config_.permissions.open_dialog; }
  bool link_allowed(std::string_view scheme) const;

  Config config_;
  std::unique_ptr<host::StateRegistry> state_;
  SetupHook setup_;
  CommandHandler commands_;

 private:
  friend class Builder;
  bool has_open_dialog_ = false;
  bool has_external_opener_ = false;
};

class Builder {
 public:
  Builder();

  Builder &service(Service service);
  // Registers one value of type T in the application's state registry.
  template <class T, class... Args>
  Builder &manage(Args &&...args) {
    state_->manage<T>(std::forward<Args>(args)...);
    return *this;
  }
  Builder &setup(SetupHook hook);
  Builder &commands(CommandHandler handler);

  // Initialises the services in registration order, then the backend. Null when a service ended
  // the launch; throws StartupError when the application cannot start.
  std::unique_ptr<App> build(Config config);

 private:
  std::vector<Service> services_;
  std::unique_ptr<host::StateRegistry> state_;
  SetupHook setup_;
  CommandHandler commands_;
};

}  // namespace shell
