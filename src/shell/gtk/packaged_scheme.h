// src/shell/gtk/packaged_scheme.h — app://localhost: the packaged UI files.
#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Answers with the packaged file at the request's path ("/" is "/index.html"), or 404.
void serve_packaged_file(WebKitURISchemeRequest *request, std::string_view csp);

}  // namespace shell::gtk
