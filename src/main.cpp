// src/main.cpp — process entry: assembles the application in its fixed order and runs it. Every
// command-line argument is a file to open; the program takes no options.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_config.h"
#include "boundary.h"
#include "lib/bridge.h"
#include "lib/intake.h"
#include "lib/single_instance.h"
#include "lib/state.h"
#include "shell/app.h"

namespace {

constexpr const char *kStartupFailure = "책펼침 데스크톱을 시작하지 못했습니다";
constexpr const char *kMainWindow = "main";

// Queues the paths and tells the page; any thread.
void queue_opened_files(shell::App &app, const std::vector<std::string> &paths) {
  host::queue_opened_files(app.state().get<host::PendingFiles>(), paths,
                           [&app] { app.emit(std::string(boundary::events::open_files), nullptr); });
}

// Main thread. A missing window, or a request the window manager ignores, is no failure.
void raise_main_window(shell::App &app) {
  if (shell::Window *window = app.window(kMainWindow)) {
    window->unminimize();
    window->focus();
  }
}

// On the guard's listener thread, once per later launch.
void on_second_instance(shell::App &app, const std::vector<std::string> &args, const std::string &working_dir) {
  queue_opened_files(app, host::pdf_paths_from_args(args, working_dir));
  app.post([&app] { raise_main_window(app); });
}

void on_run_event(shell::App &app, const shell::RunEvent &event) {
  if (event.kind == shell::RunEvent::Kind::OpenDocuments) {
    queue_opened_files(app, host::pdf_paths_from_urls(event.urls));
  }
}

std::string current_dir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  return error ? std::string() : dir.string();
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv, argv + argc);
  // The folder this launch's relative arguments are joined to, whether it hands them over or
  // queues them itself: the stored path must not depend on where the next launch starts.
  const std::string launch_dir = current_dir();
  // Outlives the application: a later launch must not read the library while the application's
  // last saves are still being written as it goes (see the end of main).
  std::optional<host::SingleInstanceGuard> guard;
  std::unique_ptr<shell::App> app;
  try {
    shell::Builder builder;
    builder
        .service({"single-instance",
                  [&](shell::App &built) {
                    guard.emplace(host::SingleInstanceGuard::start(
                        host::instance_socket_path(), args, launch_dir,
                        [&built](std::vector<std::string> handed_args, std::string working_dir) {
                          on_second_instance(built, handed_args, working_dir);
                        }));
                    return guard->role() != host::InstanceRole::HandedOver;
                  }})
        .service(shell::open_dialog_service())
        .service(shell::external_opener_service())
        .manage<host::PendingFiles>()
        .manage<host::LibraryLock>()
        .setup([&args, &launch_dir](shell::App &ready) {
          queue_opened_files(ready, host::pdf_paths_from_args(args, launch_dir));
        })
        .commands([](shell::App &built, const host::Request &request) { return host::dispatch(built.state(), request); });
    app = builder.build(app_config());
  } catch (const std::exception &error) {
    guard.reset();
    std::fprintf(stderr, "%s: %s\n", kStartupFailure, error.what());
    return EXIT_FAILURE;
  }
  if (!app) return EXIT_SUCCESS;  // handed over to the running instance
  const int status = app->run(on_run_event);
  // The window is gone, but library saves it sent may still be on their way to the disk: the
  // application writes them as it goes. Until then a later launch waits instead of handing over to
  // this instance (nothing could open its files any more) or reading the library before them.
  guard->refuse_handoffs();
  app.reset();
  return status;
}
