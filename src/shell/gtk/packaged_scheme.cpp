// src/shell/gtk/packaged_scheme.cpp — serving the files compiled into the executable.
#include "shell/gtk/packaged_scheme.h"

#include <string>

#include "shell/gtk/scheme_reply.h"
#include "shell/packaged_files.h"

namespace shell::gtk {
namespace {

// The decoded path of an app://localhost address; empty for any other host or a bad escape.
std::string served_path(WebKitURISchemeRequest *request) {
  GUri *uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string path;
  if (g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
    if (char *decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr)) {
      path = decoded;
      g_free(decoded);
    }
  }
  g_uri_unref(uri);
  return path == "/" ? "/index.html" : path;
}

}  // namespace

void serve_packaged_file(WebKitURISchemeRequest *request, std::string_view csp) {
  const std::string path = served_path(request);
  if (const PackagedFile *file = path.empty() ? nullptr : find_packaged_file(path)) {
    finish_request(request,
                   {200, std::string(content_type_for(file->path)),
                    g_bytes_new_static(file->data.data(), file->data.size()), {}},
                   csp);
    return;
  }
  finish_request(request, {404, "text/plain; charset=utf-8", bytes_of("not packaged: " + path), {}}, csp);
}

}  // namespace shell::gtk
