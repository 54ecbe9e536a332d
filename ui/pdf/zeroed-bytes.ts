// pdf/zeroed-bytes.ts — a large buffer of zeros that costs only the pages written into it.
//
// PDF.js keeps a book read by ranges in one array as long as the file, filled chunk by chunk as the
// ranges arrive (pdf/pdfjs-patch.ts points it here). A typed array of that length is zero-filled by
// the engine at once: for a 122 MiB scan, 122 MiB written and faulted in before the first page, of
// which a few MiB are ever read. A WebAssembly memory is handed out by the system already zeroed and
// is backed by memory only where it is written.

/** Size of a WebAssembly memory page. */
const WASM_PAGE = 65536;
/** Most pages one WebAssembly memory may have (4 GiB). */
const MAX_WASM_PAGES = 65536;

/** `length` zero bytes, backed by memory only where they are later written. */
export function zeroedBytes(length: number): Uint8Array {
  const pages = Math.ceil(length / WASM_PAGE);
  if (pages > 0 && pages <= MAX_WASM_PAGES) {
    try {
      return new Uint8Array(new WebAssembly.Memory({ initial: pages, maximum: pages }).buffer, 0, length);
    } catch {
      // No room for such a memory in this process: the engine's own zero-filled array below.
    }
  }
  return new Uint8Array(length);
}
