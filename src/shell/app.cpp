// src/shell/app.cpp — the builder and the parts of the application every backend shares.
#include "shell/app.h"

#include <algorithm>

#include "boundary.h"
#include "shell/backend.h"

namespace shell {

Service open_dialog_service() {
  return {"open-dialog", [](App &app) {
            app.provide_open_dialog();
            return true;
          }};
}

Service external_opener_service() {
  return {"external-opener", [](App &app) {
            app.provide_external_opener();
            return true;
          }};
}

// Needs both the registered service and a listed scheme. The match is exact: with "http" listed,
// "HTTP" is refused, and an empty list refuses everything.
bool App::link_allowed(std::string_view scheme) const {
  const auto &allowed = config_.permissions.link_schemes;
  return has_external_opener_ && std::find(allowed.begin(), allowed.end(), scheme) != allowed.end();
}

// The handler runs first; its outcome passes through unchanged unless the operation names a book
// argument and the payload is JSON.
host::Outcome App::run_command(const host::Request &request) {
  if (!commands_) return host::not_found(request.command);
  host::Outcome outcome = commands_(*this, request);
  const boundary::OperationInfo *command = boundary::find_operation(request.command);
  const auto *args = std::get_if<nlohmann::json>(&request.payload);
  if (!command || command->admits_book.empty() || !args) return outcome;
  // The handler has decoded the arguments: when it did not refuse them, the book is a string.
  const auto book = args->find(command->admits_book);
  if (book == args->end() || !book->is_string()) return outcome;
  if (auto *reply = std::get_if<host::Reply>(&outcome)) {
    if (reply->status == host::Reply::Status::Ok) grant_book_reads(book->get<std::string>());
    return outcome;
  }
  // A Task has not run yet, so its success is unknown here. The wrapper grants after the task
  // succeeds and before it hands back the reply. The path is copied so that the task does not
  // depend on the request's lifetime; this is captured too, so the App must outlive the task.
  return host::Task([this, task = std::move(std::get<host::Task>(outcome)), path = book->get<std::string>()] {
    host::Reply reply = task();
    if (reply.status == host::Reply::Status::Ok) grant_book_reads(path);
    return reply;
  });
}

Builder::Builder() : state_(std::make_unique<host::StateRegistry>()) {}

Builder &Builder::service(Service service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder &Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder &Builder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

std::unique_ptr<App> Builder::build(Config config) {
  if (config.window.label.empty() || config.window.width <= 0 || config.window.height <= 0) {
    throw StartupError("invalid window configuration");
  }
  // Moves the registry, hook and handler out of the builder, so a builder can build only once and
  // manage() must not follow.
  auto app = make_backend_app(std::move(config), std::move(state_), std::move(setup_), std::move(commands_));
  for (auto &service : services_) {
    try {
      // False destroys the app before start() has run and skips the remaining services.
      if (!service.initialize(*app)) return nullptr;
    } catch (const std::exception &error) {
      throw StartupError("service " + service.name + ": " + error.what());
    }
  }
  app->start();
  return app;
}

}  // namespace shell
