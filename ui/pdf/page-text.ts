// pdf/page-text.ts — the text of a page as PDF.js reads it from the page's content (`getTextContent`,
// parsed in the PDF.js worker): its runs of characters in the order the page draws them, each with
// where its glyphs lie on the page as shown. A page that is one JPEG and nothing else (a scan without
// a text layer, pdf/sole-image.ts) has none: PDF.js would read the whole image to find that out,
// our own reader of PDF structure needs the page's objects only.
import { Util, type PDFPageProxy } from 'pdfjs-dist';
import type { TextItem, TextStyle } from 'pdfjs-dist/types/src/display/api';
import { objectTables } from './object-tables';
import { WHOLE_FILE_LIMIT, type BookFiles, type OpenedBook } from './pdfjs';
import { findSoleImage } from './sole-image';

/**
 * A run of characters and the box of its glyphs, in fractions of the shown page's width (x) and
 * height (y, downwards): `box` is [x, y, alongX, alongY, upX, upY], the corner where the run starts
 * at the foot of its glyphs, the way along to where it ends, and the way up to the top of its glyphs.
 * A share of the characters takes the same share of the way along.
 */
export interface PageTextItem {
  readonly text: string;
  /** A line ends after the run. */
  readonly endsLine: boolean;
  readonly box: readonly [number, number, number, number, number, number];
}

/** Reads the text of a page (0-based); a page without text gives none. */
export type ReadPageText = (book: OpenedBook, pageIndex: number) => Promise<PageTextItem[]>;

/** Share of a font's height above its baseline when the font does not say. */
const DEFAULT_ASCENT = 0.8;

function itemOf(item: TextItem, style: TextStyle | undefined, page: { transform: number[]; width: number; height: number }): PageTextItem {
  const [a, b, c, d, x, y] = Util.transform(page.transform, item.transform) as number[];
  const fontHeight = Math.hypot(c, d) || 1;
  const upX = c / fontHeight;
  const upY = d / fontHeight;
  const acrossX = a / (Math.hypot(a, b) || 1);
  const acrossY = b / (Math.hypot(a, b) || 1);
  let box: [number, number, number, number, number, number];
  if (style?.vertical) {
    // A column of glyphs running down from the origin, centred on it.
    box = [x - (acrossX * fontHeight) / 2, y - (acrossY * fontHeight) / 2, -upX * item.height, -upY * item.height, acrossX * fontHeight, acrossY * fontHeight];
  } else {
    const ascent = style?.ascent ? style.ascent : style?.descent ? 1 + style.descent : DEFAULT_ASCENT;
    const below = fontHeight * (1 - ascent);
    box = [x - upX * below, y - upY * below, acrossX * item.width, acrossY * item.width, upX * fontHeight, upY * fontHeight];
  }
  const [w, h] = [page.width, page.height];
  return { text: item.str, endsLine: item.hasEOL, box: [box[0] / w, box[1] / h, box[2] / w, box[3] / h, box[4] / w, box[5] / h] };
}

async function textOf(book: OpenedBook, page: PDFPageProxy): Promise<PageTextItem[]> {
  const viewport = page.getViewport({ scale: 1 });
  const content = await book.readFailure.race(page.getTextContent());
  const items: PageTextItem[] = [];
  for (const item of content.items) {
    if ('str' in item) items.push(itemOf(item, content.styles[item.fontName], viewport));
  }
  return items;
}

/**
 * Reads pages' text through PDF.js. Of a book read by ranges the pages that are one JPEG are left
 * out; a book read whole is all in PDF.js's hands already, and reading its objects again would cost.
 */
export function pageTextReader(files: BookFiles): ReadPageText {
  const objectsOf = objectTables(files);
  return async (book, pageIndex) => {
    const pdf = await book.pdf();
    const page = await book.readFailure.race(pdf.getPage(pageIndex + 1));
    if (book.file.size <= WHOLE_FILE_LIMIT) return textOf(book, page);
    const objects = await objectsOf(book).catch(() => null);
    const facts = { ref: page.ref, view: page.view, rotate: page.rotate };
    if (objects && (await findSoleImage(objects, facts).catch(() => null))) return [];
    return textOf(book, page);
  };
}
