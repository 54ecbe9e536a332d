// pdf/pdfjs.ts — opens PDF books with PDF.js from bytes the host reads, and renders their pages.
import {
  getDocument,
  GlobalWorkerOptions,
  PDFDataRangeTransport,
  PDFWorker,
  type PDFDocumentLoadingTask,
  type PDFDocumentProxy,
} from 'pdfjs-dist';
// The worker entry installs a native JPEG decoder for PDF.js before PDF.js's own worker code runs.
import workerSrc from './pdf-worker?worker&url';
import { buildPageTreeTail, readWithTail } from './page-tree-tail';
import type { PdfObjects } from './pdf-objects';
import { headAndEnd, withEarlyReads } from './read-bytes';
import { openScan } from './scan-opening';
import { PageShapes } from './page-shapes';
import { renderedSize } from './page-size';
import { type FontTransport, keepFontsInRenderer, startRendererWorker } from './renderer-port';

GlobalWorkerOptions.workerSrc = workerSrc;
// One worker for every document, started with the UI: a book opens without waiting for a worker to load.
const pdfWorker = new PDFWorker();
// One renderer worker, for the one document at a time that draws off the main thread (a cover's).
// No `rendererSrc`: should a second such document open meanwhile, PDF.js draws it on the main thread.
GlobalWorkerOptions.rendererPorts = [startRendererWorker()];

/** Largest book read in one piece; a larger one is read range by range. */
export const WHOLE_FILE_LIMIT = 8388608;
/** Bytes read before PDF.js starts on a large book. */
export const INITIAL_DATA_LENGTH = 1048576;
/** Size of the ranges PDF.js asks for. */
export const RANGE_CHUNK_SIZE = 524288;

/** The two host calls through which every byte of a book arrives. */
export interface BookFiles {
  fileInfo(path: string): Promise<{ size: number; modifiedMs: number }>;
  readRange(path: string, offset: number, length: number): Promise<Uint8Array>;
}

export interface OpenedBook {
  /** The path exactly as it was opened. */
  readonly path: string;
  /** The size and modification time of the file as it was opened. */
  readonly file: { size: number; modifiedMs: number };
  /** The book in PDF.js; a scan read by ranges is opened in it on the first call, every other book before it is handed out. */
  pdf(): Promise<PDFDocumentProxy>;
  readonly pageCount: number;
  /** Width ÷ height of page 1 as displayed (after its own rotation). */
  readonly pageAspect: number;
  readonly isLandscape: boolean;
  /** The shapes of the pages drawn so far. */
  readonly pageShapes: PageShapes;
  /** Fires on the first failed range read (PDF.js's or the scan's own); never for a book read whole. */
  readonly readFailure: ReadFailure;
  /** The objects a scan read by ranges was opened from (pdf/scan-opening.ts); null for a book opened in PDF.js. */
  readonly scanObjects: PdfObjects | null;
}

/**
 * The byte-range source PDF.js pulls a large book through: every request goes to the host at once.
 * PDF.js sees the file followed by its page-tree tail (pdf/page-tree-tail.ts), if it has one.
 */
class PdfRangeSource extends PDFDataRangeTransport {
  readonly #files: BookFiles;
  readonly #path: string;
  readonly #size: number;
  readonly #tail: Uint8Array;
  readonly #onFailure: (error: unknown) => void;
  #aborted = false;

  constructor(
    files: BookFiles,
    path: string,
    length: number,
    initialData: Uint8Array,
    tail: Uint8Array,
    onFailure: (error: unknown) => void,
  ) {
    super(length + tail.length, initialData);
    this.#files = files;
    this.#path = path;
    this.#size = length;
    this.#tail = tail;
    this.#onFailure = onFailure;
  }

  override requestDataRange(begin: number, end: number): void {
    const read = (offset: number, length: number) => readExactly(this.#files, this.#path, offset, length);
    readWithTail(read, this.#size, this.#tail, begin, end).then(
      (bytes) => {
        if (!this.#aborted) this.onDataRange(begin, bytes);
      },
      (error: unknown) => {
        reportFailedRead(begin, end, error);
        this.#onFailure(error);
      },
    );
  }

  /** PDF.js calls this when the document is destroyed; late replies are then dropped. */
  override abort(): void {
    this.#aborted = true;
  }
}

/**
 * Reads a range that must be there in full. A short reply means the file shrank since it was opened;
 * handing PDF.js fewer bytes than it asked for would leave it waiting for the rest forever.
 */
export async function readExactly(files: BookFiles, path: string, offset: number, length: number): Promise<Uint8Array> {
  const bytes = await files.readRange(path, offset, length);
  if (bytes.length !== length) {
    throw new Error(`파일이 바뀌었습니다: ${offset}부터 ${length}바이트를 읽으려 했지만 ${bytes.length}바이트만 있습니다`);
  }
  return bytes;
}

/**
 * The first failed range read of a document. PDF.js cannot be told that a range will never come, so
 * everything that waits on the document races this signal and gives up when it fires; the document is
 * of no further use then.
 */
export class ReadFailure {
  #failed = false;
  #error: unknown;
  readonly #listeners = new Set<(error: unknown) => void>();

  fail(error: unknown): void {
    if (this.#failed) return;
    this.#failed = true;
    this.#error = error;
    for (const listener of this.#listeners) listener(error);
    this.#listeners.clear();
  }

  /** Runs `listener` once, when (or if already) a read has failed. */
  whenFailed(listener: (error: unknown) => void): void {
    if (this.#failed) listener(this.#error);
    else this.#listeners.add(listener);
  }

  /** Settles as `work` does, or fails with the read failure if that comes first (then `abort` runs). */
  race<T>(work: Promise<T>, abort?: () => void): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const onFailure = (error: unknown) => {
        abort?.();
        reject(error);
      };
      work.then(
        (value) => {
          this.#listeners.delete(onFailure);
          resolve(value);
        },
        (error: unknown) => {
          this.#listeners.delete(onFailure);
          reject(error);
        },
      );
      this.whenFailed(onFailure);
    });
  }
}

/** Where a document's pages are drawn. */
export type Drawing = 'main-thread' | 'renderer-worker';

function resourceOptions(drawing: Drawing) {
  const base = new URL('/pdfjs/', location.href).href;
  return {
    cMapUrl: `${base}cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${base}standard_fonts/`,
    wasmUrl: `${base}wasm/`,
    iccUrl: `${base}iccs/`,
    useWorkerFetch: false,
    isEvalSupported: false,
    enableXfa: false,
    worker: pdfWorker,
    disableWorkerRendering: drawing === 'main-thread',
    // A document drawn on the page draws its embedded fonts' glyphs as paths. Loaded into the page's
    // font set instead, each book's fonts stay in WebKit's font caches long after PDF.js deleted
    // them (several MiB per book opened and closed), and every change of that set restyles the page.
    // A font the file does not embed is still drawn with the system's fonts.
    disableFontFace: drawing === 'main-thread',
  };
}

/**
 * Opens a book: in one read up to 8 MiB, beyond that through a range source. A book read by ranges
 * whose first page is a scan is opened from its own objects (pdf/scan-opening.ts), and in PDF.js only
 * when something first asks for it: its pages can be drawn from their JPEGs meanwhile. Pages are drawn
 * on the page's main thread unless `drawing` says otherwise. A document drawn in the renderer worker
 * hands its images over to that worker (pdf/renderer-port.ts): should PDF.js fall back to the main
 * thread for one of its pages, that page fails to render rather than coming out without them.
 */
export async function openPdf(files: BookFiles, path: string, drawing: Drawing = 'main-thread'): Promise<OpenedBook> {
  const file = await files.fileInfo(path);
  const readFailure = new ReadFailure();
  if (file.size <= WHOLE_FILE_LIMIT) {
    const data = await files.readRange(path, 0, file.size);
    return openedInPdfjs(path, file, readFailure, getDocument({ ...resourceOptions(drawing), data }), drawing);
  }
  let isOpen = false;
  // A read that fails, for the scan's pages as for PDF.js, leaves the book of no further use; once
  // the book is open, it is reported as PDF.js's range reads are.
  const readFile = (offset: number, length: number) =>
    readExactly(files, path, offset, length).catch((error: unknown) => {
      if (isOpen) reportFailedRead(offset, offset + length, error);
      readFailure.fail(error);
      throw error;
    });
  const read = withEarlyReads(readFile, headAndEnd(file.size, INITIAL_DATA_LENGTH));
  const ranges = async () => {
    const initialData = await read(0, INITIAL_DATA_LENGTH);
    const tail = await buildPageTreeTail({ size: file.size, head: initialData, read, rangeChunkSize: RANGE_CHUNK_SIZE });
    return getDocument({
      ...resourceOptions(drawing),
      range: new PdfRangeSource(files, path, file.size, initialData, tail ?? new Uint8Array(), (error) => readFailure.fail(error)),
      rangeChunkSize: RANGE_CHUNK_SIZE,
      disableAutoFetch: true,
      disableStream: true,
    });
  };
  const scan = await openScan(read, file.size);
  if (!scan) return openedInPdfjs(path, file, readFailure, await ranges(), drawing);
  const pageAspect = scan.firstPage.width / scan.firstPage.height;
  const document = new PdfDocument(ranges, drawing, readFailure);
  const book: OpenedBook = {
    path,
    file,
    pdf: () => document.get(),
    pageCount: scan.firstPage.pageCount,
    pageAspect,
    isLandscape: pageAspect > 1,
    pageShapes: new PageShapes(pageAspect),
    readFailure,
    scanObjects: scan.objects,
  };
  documents.set(book, document);
  isOpen = true;
  return book;
}

/** Logs a range read of an open book that failed. */
function reportFailedRead(begin: number, end: number, error: unknown): void {
  console.error(`PDF ${begin}~${end} 바이트 읽기 실패`, error);
}

/** A book opened in PDF.js before it is handed out, its page 1 measured there. */
async function openedInPdfjs(
  path: string,
  file: OpenedBook['file'],
  readFailure: ReadFailure,
  task: PDFDocumentLoadingTask,
  drawing: Drawing,
): Promise<OpenedBook> {
  const document = new PdfDocument(async () => task, drawing, readFailure);
  try {
    const pdf = await document.get();
    const page = await readFailure.race(pdf.getPage(1));
    const { width, height } = page.getViewport({ scale: 1 });
    page.cleanup();
    const pageAspect = width / height;
    const pageShapes = new PageShapes(pageAspect);
    const book: OpenedBook = { path, file, pdf: () => document.get(), pageCount: pdf.numPages, pageAspect, isLandscape: pageAspect > 1, pageShapes, readFailure, scanObjects: null };
    documents.set(book, document);
    return book;
  } catch (error) {
    await document.close().catch(() => {});
    throw error;
  }
}

/** A book's document in PDF.js: its loading task made on the first call of `get`, its end on `close`. */
class PdfDocument {
  readonly #start: () => Promise<PDFDocumentLoadingTask>;
  readonly #drawing: Drawing;
  readonly #readFailure: ReadFailure;
  #task: Promise<PDFDocumentLoadingTask> | null = null;
  #pdf: Promise<PDFDocumentProxy> | null = null;
  #isClosed = false;

  constructor(start: () => Promise<PDFDocumentLoadingTask>, drawing: Drawing, readFailure: ReadFailure) {
    this.#start = start;
    this.#drawing = drawing;
    this.#readFailure = readFailure;
  }

  get(): Promise<PDFDocumentProxy> {
    if (this.#isClosed) return Promise.reject(new Error('책이 이미 닫혔습니다'));
    if (!this.#pdf) {
      this.#task = this.#start();
      this.#pdf = this.#task.then(async (task) => {
        const pdf = await this.#readFailure.race(task.promise);
        if (this.#drawing === 'renderer-worker') keepFontsInRenderer((pdf as unknown as { _transport: FontTransport })._transport);
        return pdf;
      });
    }
    return this.#pdf;
  }

  /** Ends the document and its state in the worker, if it was opened. */
  async close(): Promise<void> {
    this.#isClosed = true;
    const task = await this.#task?.catch(() => null);
    await task?.destroy();
  }
}

const documents = new WeakMap<OpenedBook, PdfDocument>();

/** Renders a page into a new opaque surface `height` pixels high; its width follows the page's proportions. */
export async function renderPageCanvas(book: OpenedBook, pageIndex: number, height: number): Promise<HTMLCanvasElement> {
  const pdf = await book.pdf();
  const page = await book.readFailure.race(pdf.getPage(pageIndex + 1));
  const canvas = document.createElement('canvas');
  try {
    const box = page.getViewport({ scale: 1 });
    book.pageShapes.measure(pageIndex, box);
    const size = renderedSize(box, height);
    const viewport = page.getViewport({ scale: size.scale });
    canvas.width = size.width;
    canvas.height = size.height;
    const task = page.render({ canvas, viewport });
    await book.readFailure.race(task.promise, () => task.cancel());
    return canvas;
  } catch (error) {
    shrink(canvas);
    throw error;
  } finally {
    page.cleanup();
  }
}

/** Renders a page as an immutable bitmap; the caller owns it and must `close` it. */
export async function renderPageBitmap(book: OpenedBook, pageIndex: number, height: number): Promise<ImageBitmap> {
  const canvas = await renderPageCanvas(book, pageIndex, height);
  try {
    return await createImageBitmap(canvas);
  } finally {
    shrink(canvas);
  }
}

/** JPEG bytes of a page `height` pixels high, of `quality` (0–1). */
export async function renderPageJpeg(book: OpenedBook, pageIndex: number, height: number, quality: number): Promise<Uint8Array> {
  const canvas = await renderPageCanvas(book, pageIndex, height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
  shrink(canvas);
  if (!blob) throw new Error(`${pageIndex + 1}쪽을 JPEG로 바꾸지 못했습니다`);
  return new Uint8Array(await blob.arrayBuffer());
}

/** Ends the book's document and its state in the worker. */
export async function closePdf(book: OpenedBook): Promise<void> {
  await documents.get(book)?.close();
}

/** Frees a surface's pixel memory at once. */
function shrink(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}
