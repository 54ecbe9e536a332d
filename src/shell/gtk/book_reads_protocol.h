// src/shell/gtk/book_reads_protocol.h — the names the host and the web process extension of the
// book-bytes fast path share (book_reads.h).
#pragma once

namespace shell::gtk {

// The message that adds a path to the web process's readable books; its parameter is the path.
inline constexpr const char *kGrantBookMessage = "chaekpyeolchim:grant-book";
// The page's function: __chaekpyeolchimReadRange(path, offset, length) → a promise of a Uint8Array,
// or of null when the fast path cannot answer (the page then asks ipc://, which gives the real
// failure).
inline constexpr const char *kReadRangeFunction = "__chaekpyeolchimReadRange";

// Automation only (the extension's initialization data is true):
// the same read done on the page's main thread, returning the Uint8Array or null, for the benchmark;
inline constexpr const char *kReadRangeSyncFunction = "__chaekpyeolchimReadRangeSync";
// the message that makes every later read wait first, as on a slow disk; its parameter is the
// delay in milliseconds (uint32).
inline constexpr const char *kDelayBookReadsMessage = "chaekpyeolchim:delay-book-reads";

}  // namespace shell::gtk
