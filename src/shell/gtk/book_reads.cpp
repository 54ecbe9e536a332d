// src/shell/gtk/book_reads.cpp — loading the web process extension and granting it books.
#include "shell/gtk/book_reads.h"

#include <filesystem>
#include <system_error>

namespace shell::gtk {

void load_book_read_extension(WebKitWebContext *context, bool automation) {
  std::error_code error;
  const auto binary_dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return;
  // The build tree keeps it beside the binary; an installed binary finds it under lib/.
  for (const auto &dir : {binary_dir / "web-extensions", binary_dir / CHAEKPYEOLCHIM_INSTALLED_EXTENSION_DIR}) {
    if (std::filesystem::exists(dir / "libchaekpyeolchim-book-reads.so", error)) {
      webkit_web_context_set_web_extensions_directory(context, dir.c_str());
      webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_boolean(automation));
      return;
    }
  }
}

void grant_book_reads(WebKitWebView *view, const std::string &path) {
  // Sent before the reply that vouches for the book: both travel on the same connection to the
  // web process, in order. Without the extension the message is simply not taken.
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kGrantBookMessage, g_variant_new_string(path.c_str())),
                                       nullptr, nullptr, nullptr);
}

void delay_book_reads(WebKitWebView *view, guint32 delay_ms) {
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kDelayBookReadsMessage, g_variant_new_uint32(delay_ms)),
                                       nullptr, nullptr, nullptr);
}

}  // namespace shell::gtk
