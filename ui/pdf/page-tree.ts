// pdf/page-tree.ts — a book's page by number and its number of pages, read from its objects as PDF.js
// reads them, so that a page's picture can be made without opening the book in PDF.js. Only a plain
// page tree is taken: nodes that say what they are, a whole /Count on every node above the page, boxes
// of four numbers. Anything else gives null, and PDF.js, which knows every way a page tree can be
// written, decides.
import type { PdfObjects } from './pdf-objects';
import { isName, isRef, type PdfRef, type PdfValue } from './pdf-syntax';
import type { PageFacts } from './sole-image';

export interface TreePage extends PageFacts {
  /** Pages of the book: the /Count of its page tree. */
  pageCount: number;
  /** The page's size at scale 1 as displayed (after its own rotation), in points. */
  width: number;
  height: number;
}

/** Deepest page tree walked. */
const MAX_DEPTH = 32;
/** Most kids of one node read to find a page; a page farther in is left to PDF.js. */
const MAX_KIDS = 10000;
/** PDF.js's page box when a page has none. */
const LETTER: number[] = [0, 0, 612, 792];
/** What a page takes from the nodes above it when it does not say itself. */
const INHERITED = ['MediaBox', 'CropBox', 'Rotate'] as const;

/**
 * Page `pageIndex` (from 0) of the book's page tree, or null when the tree is not a plain one. As in
 * PDF.js, the kids before the page are counted in order, each a page or a node of /Count pages; those
 * not yet read for an earlier page are read together.
 */
export async function readPage(objects: PdfObjects, pageIndex: number): Promise<TreePage | null> {
  const catalog = await objects.resolve(objects.trailer.get('Root'));
  if (!(catalog instanceof Map)) return null;
  const inherited = new Map<string, PdfValue | null>();
  let pageCount: number | null = null;
  let ref = catalog.get('Pages');
  let node = await objects.resolve(ref);
  // Pages of the book before the node looked at.
  let before = 0;
  for (let depth = 0; depth < MAX_DEPTH && isRef(ref) && node instanceof Map; depth += 1) {
    for (const key of INHERITED) if (node.has(key)) inherited.set(key, await objects.resolve(node.get(key)));
    if (isName(node.get('Type'), 'Page')) {
      if (pageCount === null || before !== pageIndex || node.has('UserUnit')) return null;
      return pageFacts(ref, inherited, pageCount);
    }
    const count = node.get('Count');
    const kids = await objects.resolve(node.get('Kids'));
    if (!isName(node.get('Type'), 'Pages') || !isCount(count) || !Array.isArray(kids)) return null;
    pageCount ??= count;
    if (pageIndex < before || pageIndex >= before + count) return null;
    // Every kid holds a page at least, so the page is among the first of them.
    const looked = kids.slice(0, pageIndex - before + 1);
    if (looked.length > MAX_KIDS || !looked.every(isRef)) return null;
    const pagesOf = kidPagesOf(objects);
    const values = await Promise.all(looked.map((kid) => (pagesOf.has(refKey(kid)) ? null : objects.resolve(kid))));
    for (const [i, value] of values.entries()) {
      if (!pagesOf.has(refKey(looked[i]))) pagesOf.set(refKey(looked[i]), value instanceof Map ? pagesIn(value) : null);
    }
    const at = looked.findIndex((kid) => {
      const pages = pagesOf.get(refKey(kid));
      if (pages === null || pages === undefined || pageIndex < before + pages) return true;
      before += pages;
      return false;
    });
    if (at < 0 || pagesOf.get(refKey(looked[at])) === null) return null;
    ref = looked[at];
    node = values[at] ?? (await objects.resolve(ref));
  }
  return null;
}

/**
 * Pages each kid of a book's page tree holds (null: neither page nor node), by object, as found so
 * far: a kid is read once however many pages after it are asked for.
 */
const kidPages = new WeakMap<PdfObjects, Map<string, number | null>>();

function kidPagesOf(objects: PdfObjects): Map<string, number | null> {
  let pages = kidPages.get(objects);
  if (!pages) {
    pages = new Map();
    kidPages.set(objects, pages);
  }
  return pages;
}

const refKey = ({ num, gen }: PdfRef) => `${num} ${gen}`;

const isCount = (value: PdfValue | undefined): value is number => Number.isInteger(value) && (value as number) > 0;

/** Pages a kid holds: 1 for a page, its /Count for a node; null for anything else. */
function pagesIn(kid: Map<string, PdfValue>): number | null {
  if (isName(kid.get('Type'), 'Page')) return 1;
  const count = kid.get('Count');
  return isName(kid.get('Type'), 'Pages') && isCount(count) ? count : null;
}

/** A box of four numbers with some area, its corners ordered; null otherwise. */
function box(value: PdfValue | null | undefined): number[] | null {
  if (!Array.isArray(value) || value.length !== 4 || !value.every((n) => typeof n === 'number')) return null;
  const [x0, y0, x1, y1] = value as number[];
  const ordered = [Math.min(x0, x1), Math.min(y0, y1), Math.max(x0, x1), Math.max(y0, y1)];
  return ordered[2] > ordered[0] && ordered[3] > ordered[1] ? ordered : null;
}

/** The page's visible box, rotation and size as PDF.js works them out. */
function pageFacts(ref: PageFacts['ref'], inherited: Map<string, PdfValue | null>, pageCount: number): TreePage | null {
  const mediaBox = box(inherited.get('MediaBox')) ?? LETTER;
  const cropBox = box(inherited.get('CropBox'));
  let view = mediaBox;
  if (cropBox) {
    const meet = [Math.max(cropBox[0], mediaBox[0]), Math.max(cropBox[1], mediaBox[1]), Math.min(cropBox[2], mediaBox[2]), Math.min(cropBox[3], mediaBox[3])];
    if (meet[2] > meet[0] && meet[3] > meet[1]) view = meet;
  }
  const rotateValue = inherited.get('Rotate');
  const rotate = typeof rotateValue === 'number' && rotateValue % 90 === 0 ? ((rotateValue % 360) + 360) % 360 : 0;
  const [width, height] = [view[2] - view[0], view[3] - view[1]];
  return { ref, view, rotate, pageCount, ...(rotate % 180 === 0 ? { width, height } : { width: height, height: width }) };
}
