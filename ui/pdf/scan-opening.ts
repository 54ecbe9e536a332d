// pdf/scan-opening.ts — a book opened from its own objects when its first page is a scan (one JPEG
// over the whole page, pdf/sole-image.ts): its number of pages and its first page's shape, read
// without PDF.js, so that a cover or the first spread can be made from the pages' JPEGs at once.
import { type TreePage, readPage } from './page-tree';
import { PdfObjects } from './pdf-objects';
import { type ReadBytes, withPieces } from './read-bytes';
import { findSoleImage, type SoleImage } from './sole-image';

export interface ScanOpening {
  objects: PdfObjects;
  firstPage: TreePage;
  /** Page 1's JPEG. */
  firstImage: SoleImage;
}

/**
 * The book's objects and its first page when that page is one JPEG; null when it is not, or the
 * book's structure is not one read here. `head`, the start of the file being read meanwhile, serves
 * the reads it holds: a scan's first page, its content and its image's dictionary mostly lie there.
 *
 * The table is not checked against every page object beforehand (one host read per page of a flat
 * tree): each object read is checked where it stands, and a book where one is not as listed is left
 * to PDF.js from then on (PdfObjects).
 */
export async function openScan(read: ReadBytes, size: number, head: Promise<Uint8Array>): Promise<ScanOpening | null> {
  const readWithHead = async (offset: number, length: number) => withPieces(read, [{ offset: 0, bytes: await head }])(offset, length);
  const objects = await PdfObjects.open(readWithHead, size, { checkEveryPage: false });
  const firstPage = objects && (await readPage(objects, 0));
  const firstImage = firstPage && (await findSoleImage(objects, firstPage));
  return firstImage ? { objects, firstPage, firstImage } : null;
}
