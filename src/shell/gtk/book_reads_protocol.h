// src/shell/gtk/book_reads_protocol.h — the names the host and the web process extension of the
// book-bytes fast path share (book_reads.h).
#pragma once

namespace shell::gtk {

// The message that adds a path to the web process's readable books; its parameter is the path.
inline constexpr const char *kGrantBookMessage = "chaekpyeolchim:grant-book";
// The page's function: __chaekpyeolchimReadRange(path, offset, length) → Uint8Array, or null
// when the fast path cannot answer (the page then asks ipc://, which gives the real failure).
inline constexpr const char *kReadRangeFunction = "__chaekpyeolchimReadRange";

}  // namespace shell::gtk
