// src/shell/gtk/scheme_reply.h — finishing a request of one of our URI schemes. Every response
// carries Content-Type and the content-security policy in its header map: WebKit drops the MIME
// type of a response whose header map lacks Content-Type, and workers take their policy from
// their own response.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

struct SchemeReply {
  int status = 200;
  std::string content_type;
  GBytes *body = nullptr;  // owned; taken by finish_request
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers the request once; takes the reply's body.
void finish_request(WebKitURISchemeRequest *request, SchemeReply reply, std::string_view csp);

// A body that owns the bytes moved into it.
GBytes *bytes_of(std::vector<std::uint8_t> bytes);
GBytes *bytes_of(std::string_view text);

}  // namespace shell::gtk
