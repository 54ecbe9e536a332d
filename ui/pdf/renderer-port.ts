// pdf/renderer-port.ts — the PDF.js renderer worker, which draws pages on an OffscreenCanvas
// away from the page's main thread, and the port PDF.js talks to it through.
//
// PDF.js sends the renderer every decoded image that the PDF.js worker handed to the page, as a
// copy. WebKitGTK delivers a copy of such a bitmap (decoded in one worker, passed on to another)
// empty: a scanned page comes out white. The port therefore hands those bitmaps over instead of
// copying them; the page's own reference is then detached, which is harmless as long as the page
// never draws the document itself.
import rendererUrl from 'pdfjs-dist/build/pdf.renderer.mjs?worker&url';

/** The part of a worker that PDF.js posts through. */
interface MessagePoster {
  postMessage(message: unknown, transfer?: Transferable[]): void;
}

/**
 * The image bitmaps in a message of PDF.js's main thread to its renderer: the image of an `obj`
 * (`[id, pageId, type, image]`) or of a `commonobj` (`[id, type, image]`).
 */
export function bitmapsToHandOver(message: unknown): ImageBitmap[] {
  if (typeof message !== 'object' || message === null) return [];
  const { action, data } = message as { action?: unknown; data?: unknown };
  if (!Array.isArray(data)) return [];
  const image: unknown = action === 'obj' ? data[3] : action === 'commonobj' ? data[2] : undefined;
  const bitmap = (image as { bitmap?: unknown } | null | undefined)?.bitmap;
  return typeof ImageBitmap !== 'undefined' && bitmap instanceof ImageBitmap ? [bitmap] : [];
}

/** Makes `port` transfer the bitmaps of each message instead of copying them. */
export function handOverBitmaps<Port extends MessagePoster>(port: Port): Port {
  const post = port.postMessage.bind(port);
  port.postMessage = (message: unknown, transfer: Transferable[] = []) => {
    const bitmaps = bitmapsToHandOver(message).filter((bitmap) => !transfer.includes(bitmap));
    post(message, [...transfer, ...bitmaps]);
  };
  return port;
}

/** A renderer worker for `GlobalWorkerOptions.rendererPorts`: one open document at a time uses it. */
export function startRendererWorker(): Worker {
  return handOverBitmaps(new Worker(rendererUrl, { type: 'module' }));
}

/** The parts of a document's PDF.js transport that decide where its fonts are loaded. */
export interface FontTransport {
  readonly rendererWorker: { readonly destroyed: boolean } | null;
  readonly fontLoader: { bind(font: unknown): Promise<void> };
}

/**
 * Keeps the fonts of a document drawn in the renderer worker out of the page's `document.fonts`.
 * PDF.js loads each font twice: into the page's font set and into the renderer's own. The page never
 * draws such a document, but every change of its font set restyles and lays out the whole page,
 * which with thousands of books on the shelf costs seconds per cover. Should the renderer worker fail,
 * PDF.js draws on the main thread, and fonts arriving after that are loaded on the page as usual.
 */
export function keepFontsInRenderer(transport: FontTransport): void {
  const { fontLoader } = transport;
  const bind = fontLoader.bind.bind(fontLoader);
  fontLoader.bind = (font) => {
    const renderer = transport.rendererWorker;
    return renderer !== null && !renderer.destroyed ? Promise.resolve() : bind(font);
  };
}
