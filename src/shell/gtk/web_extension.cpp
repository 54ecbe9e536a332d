// src/shell/gtk/web_extension.cpp — runs inside WebKit's web process and gives the page's main
// frame, on our own origin only, a synchronous read of book bytes (see book_reads.h). Reads follow
// read_range exactly (the same function) and only of paths the host granted.
#include <cmath>
#include <set>
#include <string>

#include <webkit2/webkit-web-extension.h>

#include "lib/book_files.h"
#include "shell/gtk/book_reads_protocol.h"

namespace {

constexpr const char *kPagePrefix = "app://localhost/";

// Only the web process's main thread touches it.
std::set<std::string> &granted_books() {
  static std::set<std::string> books;
  return books;
}

bool is_whole_number(JSCValue *value) {
  if (!value || !jsc_value_is_number(value)) return false;
  const double number = jsc_value_to_double(value);
  return number >= 0 && number <= 9007199254740991.0 && std::floor(number) == number;
}

JSCValue *read_range(GPtrArray *args, gpointer) {
  JSCContext *context = jsc_context_get_current();
  if (args->len != 3) return jsc_value_new_null(context);
  auto *path = JSC_VALUE(g_ptr_array_index(args, 0));
  auto *offset = JSC_VALUE(g_ptr_array_index(args, 1));
  auto *length = JSC_VALUE(g_ptr_array_index(args, 2));
  if (!jsc_value_is_string(path) || !is_whole_number(offset) || !is_whole_number(length)) {
    return jsc_value_new_null(context);
  }
  char *text = jsc_value_to_string(path);
  const std::string book = text;
  g_free(text);
  if (!granted_books().contains(book)) return jsc_value_new_null(context);
  // The bytes are read straight into the array the page gets: no zero-filled vector, no copy.
  // (JavaScriptCore must allocate it: a buffer of outside memory would crash the web process.)
  JSCValue *array = nullptr;
  auto filled = host::read_range_into(book, static_cast<std::uint64_t>(jsc_value_to_double(offset)),
                                      static_cast<std::uint64_t>(jsc_value_to_double(length)),
                                      [context, &array](std::size_t room) {
                                        array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, room);
                                        return static_cast<std::uint8_t *>(jsc_value_typed_array_get_data(array, nullptr));
                                      });
  if (!filled) {
    if (array) g_object_unref(array);
    return jsc_value_new_null(context);
  }
  if (filled.value() < jsc_value_typed_array_get_length(array)) {
    // The file ended early: the page sees only what was read.
    JSCValue *buffer = jsc_value_typed_array_get_buffer(array);
    g_object_unref(array);
    array = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, static_cast<gssize>(filled.value()));
    g_object_unref(buffer);
  }
  return array;
}

void on_window_object_cleared(WebKitScriptWorld *world, WebKitWebPage *, WebKitFrame *frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !g_str_has_prefix(webkit_frame_get_uri(frame), kPagePrefix)) return;
  JSCContext *context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue *function = jsc_value_new_function_variadic(context, shell::gtk::kReadRangeFunction, G_CALLBACK(read_range),
                                                       nullptr, nullptr, JSC_TYPE_VALUE);
  JSCValue *global = jsc_context_get_global_object(context);
  // Writable so that tests can watch the reads; replacing it gives a page no more than it had.
  jsc_value_object_define_property_data(
      global, shell::gtk::kReadRangeFunction,
      static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE), function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

gboolean on_message(WebKitWebPage *, WebKitUserMessage *message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), shell::gtk::kGrantBookMessage) != 0) return FALSE;
  GVariant *parameters = webkit_user_message_get_parameters(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    granted_books().insert(g_variant_get_string(parameters, nullptr));
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension *, WebKitWebPage *page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
