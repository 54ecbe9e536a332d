// src/app_config.h — the application's fixed configuration, compiled in.
#pragma once

#include "shell/config.h"

// Identity, the main window, the page's content-security policy and what the page may ask for.
shell::Config app_config();
