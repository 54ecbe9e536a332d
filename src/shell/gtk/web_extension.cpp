// src/shell/gtk/web_extension.cpp — runs inside WebKit's web process and gives the page's main
// frame, on our own origin only, a read of book bytes that never blocks the page (see
// book_reads.h): the file is read on a worker thread and the page's promise is resolved on the main
// thread. Reads follow read_range exactly (the same function) and only of paths the host granted.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <webkit2/webkit-web-extension.h>

#include "boundary.h"
#include "lib/book_files.h"
#include "shell/gtk/book_reads_protocol.h"

namespace {

constexpr const char *kPagePrefix = "app://localhost/";
constexpr guint kReadThreads = 4;

// Set once, before any page exists, from the host's initialization data.
bool automation = false;
GThreadPool *read_pool = nullptr;
// A test's stand-in for a slow disk: every read waits this long first. Automation only.
std::atomic<guint> read_delay_ms{0};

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

// What the page asked for, when it may have it: a granted path and whole, non-negative numbers.
struct BookRange {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::optional<BookRange> granted_range(GPtrArray *args) {
  if (args->len != 3) return std::nullopt;
  auto *path = JSC_VALUE(g_ptr_array_index(args, 0));
  auto *offset = JSC_VALUE(g_ptr_array_index(args, 1));
  auto *length = JSC_VALUE(g_ptr_array_index(args, 2));
  if (!jsc_value_is_string(path) || !is_whole_number(offset) || !is_whole_number(length)) return std::nullopt;
  char *text = jsc_value_to_string(path);
  BookRange range{text, static_cast<std::uint64_t>(jsc_value_to_double(offset)),
                  static_cast<std::uint64_t>(jsc_value_to_double(length))};
  g_free(text);
  if (!granted_books().contains(range.path)) return std::nullopt;
  return range;
}

// The array the page gets, as big as it asked for (how much the file holds there is the disk's to
// say, and the main thread never asks the disk): JavaScriptCore must allocate it on the main thread
// (a buffer of outside memory would crash the web process), and the bytes are read straight into
// it, no copy. The address of its bytes stays fixed once it has been asked for.
struct PageArray {
  JSCValue *array;
  std::uint8_t *data;
};

PageArray page_array(JSCContext *context, const BookRange &range) {
  const auto size = static_cast<gsize>(std::min(range.length, host::kReadRangeCap));
  JSCValue *array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  return {array, static_cast<std::uint8_t *>(jsc_value_typed_array_get_data(array, nullptr))};
}

// Reads the range into data, which holds min(length, kReadRangeCap) bytes: read_range never wants
// more. Gives the number of bytes read.
host::Result<std::size_t> read_book(const BookRange &range, std::uint8_t *data) {
  if (const guint delay = read_delay_ms.load()) g_usleep(delay * G_TIME_SPAN_MILLISECOND);
  return host::read_range_into(range.path, range.offset, range.length, [data](std::size_t) { return data; });
}

// What the page gets for a read: the array cut to the bytes read, when the file ended early, or
// null when the read failed. Takes over the array's reference.
JSCValue *read_result(JSCContext *context, JSCValue *array, const host::Result<std::size_t> &filled) {
  if (!filled) {
    g_object_unref(array);
    return jsc_value_new_null(context);
  }
  if (filled.value() >= jsc_value_typed_array_get_length(array)) return array;
  JSCValue *buffer = jsc_value_typed_array_get_buffer(array);
  g_object_unref(array);
  JSCValue *part =
      jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, static_cast<gssize>(filled.value()));
  g_object_unref(buffer);
  return part;
}

// One read on its way: allocated on the main thread, read on a worker, answered on the main thread.
// Until the promise is resolved only this read holds the array, which keeps it alive.
struct PendingRead {
  PendingRead(BookRange range, JSCValue *resolve, PageArray target)
      : range(std::move(range)), resolve(JSC_VALUE(g_object_ref(resolve))), target(target) {}
  PendingRead(const PendingRead &) = delete;
  PendingRead &operator=(const PendingRead &) = delete;
  ~PendingRead() { g_object_unref(resolve); }

  BookRange range;
  JSCValue *resolve;
  PageArray target;
  host::Result<std::size_t> filled{host::Failure{}};
};

// Resolves the promise with the value, and lets go of the value.
void resolve_with(JSCValue *resolve, JSCValue *value) {
  g_object_unref(jsc_value_function_call(resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE));
  g_object_unref(value);
}

gboolean answer_read(gpointer data) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead *>(data));
  resolve_with(read->resolve, read_result(jsc_value_get_context(read->resolve), read->target.array, read->filled));
  return G_SOURCE_REMOVE;
}

void run_read(gpointer data, gpointer) {
  auto *read = static_cast<PendingRead *>(data);
  read->filled = read_book(read->range, read->target.data);
  g_main_context_invoke(nullptr, answer_read, read);
}

// __chaekpyeolchimReadRange(path, offset, length) → Promise<Uint8Array | null>.
JSCValue *read_range(GPtrArray *args, gpointer) {
  JSCContext *context = jsc_context_get_current();
  auto range = granted_range(args);
  return jsc_value_new_promise(
      context,
      [](JSCValue *resolve, JSCValue *, gpointer data) {
        auto &range = *static_cast<std::optional<BookRange> *>(data);
        JSCContext *context = jsc_value_get_context(resolve);
        if (!range) {
          resolve_with(resolve, jsc_value_new_null(context));
          return;
        }
        const PageArray target = page_array(context, *range);
        g_thread_pool_push(read_pool, new PendingRead(std::move(*range), resolve, target), nullptr);
      },
      &range);
}

// The same read on the page's main thread, for the benchmark to compare with: automation only.
JSCValue *read_range_sync(GPtrArray *args, gpointer) {
  JSCContext *context = jsc_context_get_current();
  auto range = granted_range(args);
  if (!range) return jsc_value_new_null(context);
  const PageArray target = page_array(context, *range);
  return read_result(context, target.array, read_book(*range, target.data));
}

void define_function(JSCContext *context, const char *name, GCallback callback) {
  JSCValue *function = jsc_value_new_function_variadic(context, name, callback, nullptr, nullptr, JSC_TYPE_VALUE);
  JSCValue *global = jsc_context_get_global_object(context);
  // Writable so that tests can watch the reads; replacing it gives a page no more than it had.
  jsc_value_object_define_property_data(
      global, name, static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE),
      function);
  g_object_unref(global);
  g_object_unref(function);
}

void on_window_object_cleared(WebKitScriptWorld *world, WebKitWebPage *, WebKitFrame *frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !g_str_has_prefix(webkit_frame_get_uri(frame), kPagePrefix)) return;
  JSCContext *context = webkit_frame_get_js_context_for_script_world(frame, world);
  define_function(context, boundary::page_globals::read_range, G_CALLBACK(read_range));
  if (automation) define_function(context, boundary::page_globals::read_range_sync, G_CALLBACK(read_range_sync));
  g_object_unref(context);
}

gboolean on_message(WebKitWebPage *, WebKitUserMessage *message, gpointer) {
  const char *name = webkit_user_message_get_name(message);
  GVariant *parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, shell::gtk::kGrantBookMessage) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
      granted_books().insert(g_variant_get_string(parameters, nullptr));
    }
    return TRUE;
  }
  if (g_strcmp0(name, shell::gtk::kDelayBookReadsMessage) == 0) {
    if (automation && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32)) {
      read_delay_ms = g_variant_get_uint32(parameters);
    }
    return TRUE;
  }
  return FALSE;
}

void on_page_created(WebKitWebExtension *, WebKitWebPage *page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension *extension,
                                                                               GVariant *user_data) {
  automation = user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(user_data);
  read_pool = g_thread_pool_new(run_read, nullptr, kReadThreads, FALSE, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
