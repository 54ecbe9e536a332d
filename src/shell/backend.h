// src/shell/backend.h — the one function each platform backend provides to the builder.
#pragma once

#include <memory>

#include "shell/app.h"

namespace shell {

// The platform's application, not yet started: nothing of the platform is touched until start().
std::unique_ptr<App> make_backend_app(Config config, std::unique_ptr<host::StateRegistry> state,
                                      SetupHook setup, CommandHandler commands);

}  // namespace shell
