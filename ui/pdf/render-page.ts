// pdf/render-page.ts — pictures of a book's pages, each made the cheapest way its page allows: the
// one place that picks the path for covers, reader pages and thumbnails.
//
// A page that is one JPEG over the whole page (a scan, pdf/sole-image.ts) is made from that JPEG
// alone: its bytes are read by range and decoded at a reduced scale in a worker of its own
// (pdf/jpeg-pictures.ts). Every other page, and any page whose JPEG fails to decode that way, is
// drawn by PDF.js. A cover is made without opening the book in PDF.js at all when its first page is
// such a JPEG (pdf/scan-opening.ts), and so are the reader's pages of a book opened as such a scan
// (pdf/pdfjs.ts), until one of them is not a JPEG. A book read whole is read once, for the cover's
// look and for PDF.js, and is not looked at at all when its bytes name no JPEG filter.
import { isWithinDecodeBound, jpegFrame } from './image-decoder';
import { JpegPictures } from './jpeg-pictures';
import { objectTables } from './object-tables';
import { renderedSize } from './page-size';
import {
  type BookFiles,
  closePdf,
  type OpenedBook,
  openPdf,
  readExactly,
  renderPageBitmap,
  renderPageJpeg,
  WHOLE_FILE_LIMIT,
} from './pdfjs';
import type { PdfObjects } from './pdf-objects';
import { readPage } from './page-tree';
import { openScan } from './scan-opening';
import { END_WINDOW, headAndEnd, type ReadBytes, withEarlyReads } from './read-bytes';
import { findSoleImage, namesJpegFilter, type PageFacts, type SoleImage } from './sole-image';

/** Renders one page at a pixel height into a bitmap the caller owns. */
export type RenderPage = (book: OpenedBook, pageIndex: number, height: number) => Promise<ImageBitmap>;

/** A book's cover for the shelf, and what the library learns of the book on the way. */
export interface MadeCover {
  jpeg: Uint8Array;
  pageCount: number;
  /** Width ÷ height of page 1 as displayed. */
  pageAspect: number;
}

/** Makes a book's cover; an abort of `signal` stops the drawing and closes what was opened. */
export type MakeCover = (path: string, signal?: AbortSignal) => Promise<MadeCover>;

const COVER_HEIGHT = 420;
const COVER_QUALITY = 0.86;

/** The page's sole JPEG, when the page is that and its JPEG is one `jpegOf` takes; else null. */
async function soleJpeg(objects: PdfObjects, page: PageFacts): Promise<Uint8Array | null> {
  const image = await findSoleImage(objects, page);
  return image && jpegOf(objects, image);
}

/** The image's JPEG, when it has the components it must have and is within the decode bound; else null. */
async function jpegOf(objects: PdfObjects, image: SoleImage): Promise<Uint8Array | null> {
  const jpeg = await objects.streamBytes(image.jpeg);
  // A JPEG larger than a decode may be is left to PDF.js, whose memory goes when the page is drawn.
  const frame = jpegFrame(jpeg);
  return frame?.components === image.components && isWithinDecodeBound(frame) ? jpeg : null;
}

/** A book's bytes from memory, for a book read whole; as the host would answer. */
function wholeFile(bytes: Uint8Array, modifiedMs: number): BookFiles {
  return {
    fileInfo: async () => ({ size: bytes.length, modifiedMs }),
    readRange: async (_path, offset, length) => bytes.subarray(offset, offset + length),
  };
}

/** A page's picture made from its JPEG; null when the page is not one JPEG (or not known to be). */
type JpegPath = (book: OpenedBook, pageIndex: number, height: number) => Promise<ImageBitmap | null>;

/**
 * The pictures of pages of books whose bytes come through `files`:
 * - `page` for the reader and `thumbnail(drawingBook)` for the page overview: a bitmap of the page
 *   `height` pixels high, sized as PDF.js would draw it (pdf/page-size.ts);
 * - `cover` for the library: a JPEG of page 1, 420 pixels high, and the book's page count and shape.
 */
export function pagePictures(files: BookFiles) {
  const pictures = new JpegPictures();
  const objectsOf = objectTables(files);

  /** The page's picture made from its sole JPEG; null when the page is not that. */
  async function fromSoleJpeg(objects: PdfObjects | null, page: PageFacts, width: number, height: number): Promise<ImageBitmap | null> {
    const jpeg = objects && (await soleJpeg(objects, page));
    return jpeg && pictures.bitmap(jpeg, width, height, page.rotate);
  }

  /**
   * The page's picture from its JPEG, its facts read from the book's own objects: for a book opened
   * as a scan, which PDF.js then need not open for it. Null when the page is not found there or is not one JPEG.
   */
  async function fromScanObjects(book: OpenedBook, pageIndex: number, height: number): Promise<ImageBitmap | null> {
    const page = book.scanObjects && (await readPage(book.scanObjects, pageIndex));
    if (!page) return null;
    const bitmap = await fromSoleJpeg(book.scanObjects, page, renderedSize(page, height).width, height);
    if (bitmap) book.pageShapes.measure(pageIndex, page);
    return bitmap;
  }

  /** The page's picture from its JPEG, its facts from PDF.js; null when the page is not one JPEG. */
  async function fromPdfjsPage(book: OpenedBook, pageIndex: number, height: number): Promise<ImageBitmap | null> {
    const pdf = await book.pdf();
    const pdfPage = await book.readFailure.race(pdf.getPage(pageIndex + 1));
    const box = pdfPage.getViewport({ scale: 1 });
    const page = { ref: pdfPage.ref, view: pdfPage.view, rotate: pdfPage.rotate };
    const bitmap = await fromSoleJpeg(await objectsOf(book), page, renderedSize(box, height).width, height);
    if (bitmap) book.pageShapes.measure(pageIndex, box);
    return bitmap;
  }

  /** The picture `fromJpeg` makes of the page, or else PDF.js's drawing of it in the book `drawingBook` gives. */
  function pageMaker(fromJpeg: JpegPath, drawingBook: (book: OpenedBook) => Promise<OpenedBook>): RenderPage {
    return async (book, pageIndex, height) => {
      try {
        const bitmap = await fromJpeg(book, pageIndex, height);
        if (bitmap) return bitmap;
      } catch (error) {
        console.warn(`${pageIndex + 1}쪽 그림을 바로 풀지 못해 PDF.js로 그립니다`, error);
      }
      return renderPageBitmap(await drawingBook(book), pageIndex, height);
    };
  }

  /**
   * Thumbnails: a page that is one JPEG is made from it, whatever book it is in; any other page is
   * drawn by the opening `drawingBook` gives for the book, asked for only then.
   */
  const thumbnail = (drawingBook: (book: OpenedBook) => Promise<OpenedBook>) =>
    pageMaker((book, pageIndex, height) => (book.scanObjects ? fromScanObjects : fromPdfjsPage)(book, pageIndex, height), drawingBook);

  /**
   * The reader's pages: those of a book opened as a scan are made from their JPEGs (PDF.js draws the
   * others); every other book's pages are drawn by PDF.js, which holds the whole book already.
   */
  const page = pageMaker(fromScanObjects, async (book) => book);

  /** The cover made from page 1's sole JPEG, without PDF.js; null when page 1 is not that. */
  async function coverFromSoleJpeg(source: BookFiles, path: string, size: number): Promise<MadeCover | null> {
    const read: ReadBytes = (offset, length) => readExactly(source, path, offset, length);
    const scan = await openScan(withEarlyReads(read, headAndEnd(size, END_WINDOW)), size);
    const jpeg = scan && (await jpegOf(scan.objects, scan.firstImage));
    if (!scan || !jpeg) return null;
    const { firstPage } = scan;
    const { width } = renderedSize(firstPage, COVER_HEIGHT);
    const cover = await pictures.jpeg(jpeg, width, COVER_HEIGHT, firstPage.rotate, COVER_QUALITY);
    return { jpeg: cover, pageCount: firstPage.pageCount, pageAspect: firstPage.width / firstPage.height };
  }

  const cover: MakeCover = async (path, signal) => {
    const { size, modifiedMs } = await files.fileInfo(path);
    const whole = size <= WHOLE_FILE_LIMIT ? await files.readRange(path, 0, size) : null;
    const source = whole ? wholeFile(whole, modifiedMs) : files;
    try {
      const made = whole && !namesJpegFilter(whole) ? null : await coverFromSoleJpeg(source, path, (await source.fileInfo(path)).size);
      if (made) return made;
    } catch (error) {
      console.warn('표지를 JPEG에서 바로 만들지 못해 PDF.js로 그립니다', path, error);
    }
    const book = await openPdf(source, path, 'renderer-worker');
    // Closing the document ends a drawing under way: the worker is free at once for what came first.
    const close = () => void closePdf(book).catch(() => {});
    signal?.addEventListener('abort', close, { once: true });
    try {
      signal?.throwIfAborted();
      return { jpeg: await renderPageJpeg(book, 0, COVER_HEIGHT, COVER_QUALITY), pageCount: book.pageCount, pageAspect: book.pageAspect };
    } finally {
      signal?.removeEventListener('abort', close);
      await closePdf(book).catch(() => {});
    }
  };

  return { page, thumbnail, cover };
}
