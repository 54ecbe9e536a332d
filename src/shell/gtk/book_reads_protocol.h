// src/shell/gtk/book_reads_protocol.h — the messages the host sends the web process extension of
// the book-bytes fast path (book_reads.h). The page's functions the extension installs are declared
// with the other page globals in boundary/boundary.mjs.
#pragma once

namespace shell::gtk {

// The message that adds a path to the web process's readable books; its parameter is the path.
inline constexpr const char *kGrantBookMessage = "chaekpyeolchim:grant-book";

// Automation only (the extension's initialization data is true): the message that makes every later
// read wait first, as on a slow disk; its parameter is the delay in milliseconds (uint32).
inline constexpr const char *kDelayBookReadsMessage = "chaekpyeolchim:delay-book-reads";

}  // namespace shell::gtk
