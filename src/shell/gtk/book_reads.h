// src/shell/gtk/book_reads.h — the fast path for book bytes, host side. WebKit hands scheme
// bodies to the page in 8 KiB pieces, so a large read_range through ipc:// costs hundreds of
// milliseconds. A web process extension (web_extension.cpp) gives the page's main frame a read
// that goes straight into the page's array on a thread of its own instead, with read_range's own
// rules, but only of files the host has vouched for: the page can never read more through it than
// through ipc://.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/book_reads_protocol.h"

namespace shell::gtk {

// Loads the extension into the context's web processes, when it is installed beside the binary.
// With automation the extension also offers the tests' seams (book_reads_protocol.h).
void load_book_read_extension(WebKitWebContext *context, bool automation);

// Lets the page read path through the fast path from now on.
void grant_book_reads(WebKitWebView *view, const std::string &path);

// Automation only: every later read of the page waits delay_ms first, as on a slow disk.
void delay_book_reads(WebKitWebView *view, guint32 delay_ms);

}  // namespace shell::gtk
