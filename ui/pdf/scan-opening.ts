// pdf/scan-opening.ts — a book opened from its own objects when its first page is a scan (one JPEG
// over the whole page, pdf/sole-image.ts): its number of pages and its first page's shape, read
// without PDF.js, so that a cover or the first spread can be made from the pages' JPEGs at once.
import { type TreePage, readPage } from './page-tree';
import { PdfObjects } from './pdf-objects';
import type { ReadBytes } from './read-bytes';
import { findSoleImage, type SoleImage } from './sole-image';

export interface ScanOpening {
  objects: PdfObjects;
  firstPage: TreePage;
  /** Page 1's JPEG. */
  firstImage: SoleImage;
}

/**
 * The book's objects and its first page when that page is one JPEG; null when it is not, or the
 * book's structure is not one read here. Its start and end are best read at once beforehand
 * (read-bytes.ts `withEarlyReads`, `headAndEnd`): the end holds the trailer and mostly the table, the
 * start a scan's first page, its content and its image's dictionary.
 *
 * The table is not checked against every page object beforehand (one host read per page of a flat
 * tree): each object read is checked where it stands, and a book where one is not as listed is left
 * to PDF.js from then on (PdfObjects).
 */
export async function openScan(read: ReadBytes, size: number): Promise<ScanOpening | null> {
  const objects = await PdfObjects.open(read, size, { checkEveryPage: false });
  const firstPage = objects && (await readPage(objects, 0));
  const firstImage = firstPage && (await findSoleImage(objects, firstPage));
  return firstImage ? { objects, firstPage, firstImage } : null;
}
