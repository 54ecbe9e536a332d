// pdf/render-page.ts — pictures of a book's pages, each made the cheapest way its page allows.
//
// A page that is one JPEG over the whole page (a scan, pdf/sole-image.ts) is made from that JPEG
// alone: its bytes are read by range and decoded at a reduced scale in a worker of its own
// (pdf/jpeg-worker.ts), so neither PDF.js's worker, which draws the pages being read, nor the
// page's main thread does any of it. Every other page, and any page whose JPEG fails to decode that
// way, is drawn by PDF.js as the reader draws it.
import type { PDFPageProxy } from 'pdfjs-dist';
import workerUrl from './jpeg-worker?worker&url';
import { isWithinDecodeBound, jpegFrame } from './image-decoder';
import { renderedSize } from './page-size';
import { type BookFiles, type OpenedBook, readExactly, renderPageBitmap } from './pdfjs';
import { PdfObjects } from './pdf-objects';
import { findSoleImage } from './sole-image';
import type { ThumbnailReply, ThumbnailRequest } from './jpeg-worker';

/** Where the UI serves libjpeg-turbo (copied there at build time). */
const JPEG_TURBO_PATH = '/jpeg-turbo/jpeg-turbo.wasm';

/** Decodes JPEGs into bitmaps of a given size in a worker of its own, started on first use. */
class ThumbnailDecoder {
  #worker: Worker | null = null;
  #failure: string | null = null;
  #nextId = 0;
  readonly #pending = new Map<number, { resolve: (bitmap: ImageBitmap) => void; reject: (error: Error) => void }>();

  /**
   * A `width` × `height` bitmap of the JPEG turned clockwise by `rotate` degrees; the caller owns it.
   * The JPEG's buffer is handed over.
   */
  decode(jpeg: Uint8Array, width: number, height: number, rotate: number): Promise<ImageBitmap> {
    const worker = this.#start();
    if (this.#failure !== null) return Promise.reject(new Error(this.#failure));
    const id = this.#nextId++;
    const whole = jpeg.byteOffset === 0 && jpeg.byteLength === jpeg.buffer.byteLength;
    const buffer = (whole ? jpeg.buffer : jpeg.slice().buffer) as ArrayBuffer;
    const wasmUrl = new URL(JPEG_TURBO_PATH, location.href).href;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      worker.postMessage({ id, jpeg: buffer, width, height, rotate, wasmUrl } satisfies ThumbnailRequest, [buffer]);
    });
  }

  #start(): Worker {
    if (this.#worker) return this.#worker;
    const worker = new Worker(workerUrl, { type: 'module' });
    worker.addEventListener('message', ({ data }: MessageEvent<ThumbnailReply>) => {
      const pending = this.#pending.get(data.id);
      this.#pending.delete(data.id);
      if ('bitmap' in data) pending?.resolve(data.bitmap);
      else pending?.reject(new Error(data.error));
    });
    // The worker did not load or broke down: every JPEG, now and later, goes to PDF.js instead.
    worker.addEventListener('error', (event) => {
      this.#failure = `썸네일 작업자를 시작하지 못했습니다: ${event.message}`;
      for (const { reject } of this.#pending.values()) reject(new Error(this.#failure));
      this.#pending.clear();
    });
    this.#worker = worker;
    return worker;
  }
}

/** Renders one page at a pixel height into a bitmap the caller owns. */
export type RenderPage = (book: OpenedBook, pageIndex: number, height: number) => Promise<ImageBitmap>;

/**
 * A `RenderPage` for thumbnails: a bitmap of the page `height` pixels high, sized as PDF.js would
 * draw it (pdf/page-size.ts). The caller owns the bitmap. A page's facts come from the book given;
 * a page PDF.js must draw is drawn by the opening `drawingBook` gives for that book (by default the
 * book itself), asked for only then: a scan's thumbnails never wait for a second opening.
 */
export function pageRenderer(
  files: BookFiles,
  drawingBook: (book: OpenedBook) => Promise<OpenedBook> = async (book) => book,
): RenderPage {
  const decoder = new ThumbnailDecoder();
  // Each book's object table, read once; null for a book whose structure is not read here.
  const tables = new WeakMap<OpenedBook, Promise<PdfObjects | null>>();
  const objectsOf = (book: OpenedBook) => {
    let table = tables.get(book);
    if (!table) {
      const read = (offset: number, length: number) => readExactly(files, book.path, offset, length);
      table = files.fileInfo(book.path).then(({ size }) => PdfObjects.open(read, size));
      table.catch(() => {}); // a failed read leaves every page of the book to PDF.js
      tables.set(book, table);
    }
    return table;
  };

  /** The thumbnail made from the page's sole JPEG; null when the page is not that. */
  async function fromSoleImage(book: OpenedBook, page: PDFPageProxy, width: number, height: number): Promise<ImageBitmap | null> {
    const objects = await objectsOf(book);
    const image = objects && (await findSoleImage(objects, { ref: page.ref, view: page.view, rotate: page.rotate }));
    if (!objects || !image) return null;
    const jpeg = await objects.streamBytes(image.jpeg);
    // A JPEG larger than a decode may be is left to PDF.js, whose memory goes when the page is drawn.
    const frame = jpegFrame(jpeg);
    if (frame?.components !== image.components || !isWithinDecodeBound(frame)) return null;
    return decoder.decode(jpeg, width, height, page.rotate);
  }

  return async (book, pageIndex, height) => {
    const page = await book.readFailure.race(book.pdf.getPage(pageIndex + 1));
    const box = page.getViewport({ scale: 1 });
    const { width } = renderedSize(box, height);
    try {
      const bitmap = await fromSoleImage(book, page, width, height);
      if (bitmap) {
        book.pageShapes.measure(pageIndex, box);
        return bitmap;
      }
    } catch (error) {
      console.warn(`${pageIndex + 1}쪽 그림을 바로 풀지 못해 PDF.js로 그립니다`, error);
    }
    return renderPageBitmap(await drawingBook(book), pageIndex, height);
  };
}
