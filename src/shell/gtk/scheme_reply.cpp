// src/shell/gtk/scheme_reply.cpp — building WebKit's response for a scheme request.
#include "shell/gtk/scheme_reply.h"

#include <cstdint>

namespace shell::gtk {

// The vector moves to the heap and the GBytes points straight into its buffer, without a copy. The
// last reference to the GBytes deletes the vector.
GBytes *bytes_of(std::vector<std::uint8_t> bytes) {
  auto *owned = new std::vector<std::uint8_t>(std::move(bytes));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer data) { delete static_cast<std::vector<std::uint8_t> *>(data); },
                                    owned);
}

// This one copies the text, so a temporary string may be passed.
GBytes *bytes_of(std::string_view text) { return g_bytes_new(text.data(), text.size()); }

void finish_request(WebKitURISchemeRequest *request, SchemeReply reply, std::string_view csp) {
  // A reply without a body is sent as an empty stream of length 0. Either way body is one
  // reference held here, released at the end.
  GBytes *body = reply.body ? reply.body : g_bytes_new(nullptr, 0);
  GInputStream *stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse *response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  // A string_view need not end in a null byte, which the C function relies on, hence the copy.
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(csp).c_str());
  for (const auto &[name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, so they are not released below as the others are.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace shell::gtk
