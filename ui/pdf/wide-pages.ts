// pdf/wide-pages.ts — which pages of a book are wider than tall: in two-page mode each of them
// fills a spread of its own.
import type { OpenedBook } from './pdfjs';

/**
 * Zero-based pages wider than tall as displayed, read from the page objects one after another (no
 * page is drawn); each page's shape is noted in the book's page shapes on the way. For a book read by
 * ranges whose page objects sit in its page-tree tail this reads nothing more; elsewhere PDF.js reads
 * the ranges holding the page objects.
 */
export async function findWidePages(book: OpenedBook): Promise<number[]> {
  const widePages: number[] = [];
  const pdf = await book.pdf();
  for (let index = 0; index < book.pageCount; index++) {
    const page = await book.readFailure.race(pdf.getPage(index + 1));
    const box = page.getViewport({ scale: 1 });
    book.pageShapes.measure(index, box);
    if (box.width > box.height) widePages.push(index);
  }
  return widePages;
}
