// src/shell/app.cpp — the builder and the parts of the application every backend shares.
#include "shell/app.h"

#include <algorithm>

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

bool App::link_allowed(std::string_view scheme) const {
  const auto &allowed = config_.permissions.link_schemes;
  return has_external_opener_ && std::find(allowed.begin(), allowed.end(), scheme) != allowed.end();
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
  auto app = make_backend_app(std::move(config), std::move(state_), std::move(setup_), std::move(commands_));
  for (auto &service : services_) {
    try {
      if (!service.initialize(*app)) return nullptr;
    } catch (const std::exception &error) {
      throw StartupError("service " + service.name + ": " + error.what());
    }
  }
  app->start();
  return app;
}

}  // namespace shell
