// pdf/render-page.ts — pictures of a book's pages, each made the cheapest way its page allows: the
// one place that picks the path for covers, reader pages and thumbnails.
//
// A page that is one JPEG over the whole page (a scan, pdf/sole-image.ts) is made from that JPEG
// alone: its bytes are read by range and decoded at a reduced scale in a worker of its own
// (pdf/jpeg-pictures.ts). Every other page, and any page whose JPEG fails to decode that way, is
// drawn by PDF.js. A cover is made without opening the book in PDF.js at all when its first page is
// such a JPEG (pdf/first-page.ts). A book read whole is read once, for that look and for PDF.js, and
// is not looked at at all when its bytes name no JPEG filter.
import type { PDFPageProxy } from 'pdfjs-dist';
import { isWithinDecodeBound, jpegFrame } from './image-decoder';
import { JpegPictures } from './jpeg-pictures';
import { readFirstPage } from './first-page';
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
import { PdfObjects } from './pdf-objects';
import { END_WINDOW, type ReadBytes, withPieces } from './read-bytes';
import { findSoleImage, namesJpegFilter, type PageFacts } from './sole-image';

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

/** The page's sole JPEG, when the page is that and its JPEG has the components it must have and is within the decode bound; else null. */
async function soleJpeg(objects: PdfObjects, page: PageFacts): Promise<Uint8Array | null> {
  const image = await findSoleImage(objects, page);
  if (!image) return null;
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

/**
 * The pictures of pages of books whose bytes come through `files`:
 * - `page` for the reader: a bitmap of the page `height` pixels high, sized as PDF.js would draw it
 *   (pdf/page-size.ts); a page PDF.js must draw is drawn by the opening `drawingBook` gives for the
 *   book (by default the book itself), asked for only then: a scan's pages never wait for it;
 * - `cover` for the library: a JPEG of page 1, 420 pixels high, and the book's page count and shape.
 */
export function pagePictures(files: BookFiles) {
  const pictures = new JpegPictures();
  const objectsOf = objectTables(files);

  /** The page's picture made from its sole JPEG; null when the page is not that. */
  async function fromSoleJpeg(book: OpenedBook, page: PDFPageProxy, width: number, height: number): Promise<ImageBitmap | null> {
    const objects = await objectsOf(book);
    const jpeg = objects && (await soleJpeg(objects, { ref: page.ref, view: page.view, rotate: page.rotate }));
    return jpeg && pictures.bitmap(jpeg, width, height, page.rotate);
  }

  function page(drawingBook: (book: OpenedBook) => Promise<OpenedBook> = async (book) => book): RenderPage {
    return async (book, pageIndex, height) => {
      const pdfPage = await book.readFailure.race(book.pdf.getPage(pageIndex + 1));
      const box = pdfPage.getViewport({ scale: 1 });
      const { width } = renderedSize(box, height);
      try {
        const bitmap = await fromSoleJpeg(book, pdfPage, width, height);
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

  /** The cover made from page 1's sole JPEG, without PDF.js; null when page 1 is not that. */
  async function coverFromSoleJpeg(source: BookFiles, path: string, size: number): Promise<MadeCover | null> {
    const read: ReadBytes = (offset, length) => readExactly(source, path, offset, length);
    // A scan's first page, its content and its image's dictionary mostly lie at the start of the
    // file: read together with its end, which PdfObjects reads first.
    const head = read(0, Math.min(size, END_WINDOW));
    head.catch(() => {}); // a failed read fails the reads that wait for it
    // A cover is made once, from page 1 alone: the look at every page's object that the overview's
    // table makes (one host read per page of a flat tree, about a second for a 400-page scan) is not
    // paid for it; the objects page 1 reads are still checked where they stand.
    const readWithHead = async (offset: number, length: number) => withPieces(read, [{ offset: 0, bytes: await head }])(offset, length);
    const objects = await PdfObjects.open(readWithHead, size, { checkEveryPage: false });
    const first = objects && (await readFirstPage(objects));
    const jpeg = first && (await soleJpeg(objects, first));
    if (!first || !jpeg) return null;
    const { width } = renderedSize(first, COVER_HEIGHT);
    const cover = await pictures.jpeg(jpeg, width, COVER_HEIGHT, first.rotate, COVER_QUALITY);
    return { jpeg: cover, pageCount: first.pageCount, pageAspect: first.width / first.height };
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

  return { page, cover };
}
