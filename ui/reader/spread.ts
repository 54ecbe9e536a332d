// Spread arithmetic: which pages an open book shows together, what the page label says, where the
// book sits in the view and how far a zoomed book may move. Pure functions; the only thing kept is
// each model's spread table, built on first use.
//
// Page and spread indices are 0-based; NO_PAGE marks an empty side of a spread.

export const NO_PAGE = -1;

export interface SpreadModel {
  // Pages of the open book; 0 when none is open.
  pageCount: number;
  // One page per spread (books whose first page is landscape).
  isSinglePage: boolean;
  // The cover stands alone on the second place of the first spread (the right, or the left when
  // read from right to left); ignored in single-page mode.
  isCoverSingle: boolean;
  // Pages wider than tall: in two-page mode each fills a spread of its own. Absent: none known.
  widePages?: readonly number[];
  // Pages after which the pairing moves on by one page place; ignored in single-page mode.
  pairingBreaks?: readonly number[];
  // The book reads from right to left: page n + 1 lies to the left of page n.
  isRightToLeft?: boolean;
}

export interface SpreadPages {
  left: number;
  right: number;
}

// In view pixels, never rounded.
export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The spreads of one book in reading order, each as the page on its first and on its second place
// (the left and the right one in a book read from left to right). A wide page has only a first place.
interface SpreadTable {
  first: Int32Array;
  second: Int32Array;
  isWide: Uint8Array;
  spreadOfPage: Int32Array;
}

// Built once per model object: the reader hands out the same object until the book's layout changes.
const tables = new WeakMap<SpreadModel, SpreadTable>();

export function pagesPerSpread(model: SpreadModel): number {
  return model.isSinglePage ? 1 : 2;
}

// How many empty page places precede the cover: 1 when it stands alone on the second place.
export function coverOffset(model: SpreadModel): number {
  return model.isCoverSingle && !model.isSinglePage ? 1 : 0;
}

function pageSet(pages: readonly number[] | undefined): Set<number> {
  return new Set(pages ?? []);
}

// Lays the pages on page places, two to a spread: a wide page starts a spread and fills both of its
// places, a pairing break leaves the place after its page empty. Spreads without pages are left out.
function buildTable(model: SpreadModel): SpreadTable {
  const pageCount = Math.max(0, model.pageCount);
  const perSpread = pagesPerSpread(model);
  const wide = perSpread === 2 ? pageSet(model.widePages) : new Set<number>();
  const breaks = perSpread === 2 ? pageSet(model.pairingBreaks) : new Set<number>();
  const places: number[] = [];
  const wideSpreads = new Set<number>();
  let place = coverOffset(model);
  for (let page = 0; page < pageCount; page++) {
    if (wide.has(page)) {
      place += place % perSpread;
      wideSpreads.add(place / perSpread);
      places[place] = page;
      place += perSpread;
    } else {
      places[place] = page;
      place += 1;
    }
    if (breaks.has(page)) place += 1;
  }
  const first: number[] = [];
  const second: number[] = [];
  const isWide: number[] = [];
  const spreadOfPage = new Int32Array(pageCount);
  for (let start = 0; start < places.length; start += perSpread) {
    const onFirst = places[start] ?? NO_PAGE;
    const onSecond = perSpread === 2 ? (places[start + 1] ?? NO_PAGE) : NO_PAGE;
    if (onFirst === NO_PAGE && onSecond === NO_PAGE) continue;
    for (const page of [onFirst, onSecond]) if (page !== NO_PAGE) spreadOfPage[page] = first.length;
    isWide.push(wideSpreads.has(start / perSpread) ? 1 : 0);
    first.push(onFirst);
    second.push(onSecond);
  }
  return {
    first: Int32Array.from(first),
    second: Int32Array.from(second),
    isWide: Uint8Array.from(isWide),
    spreadOfPage,
  };
}

function tableOf(model: SpreadModel): SpreadTable {
  let table = tables.get(model);
  if (table === undefined) {
    table = buildTable(model);
    tables.set(model, table);
  }
  return table;
}

export function spreadCount(model: SpreadModel): number {
  return tableOf(model).first.length;
}

function isInside(model: SpreadModel, spread: number): boolean {
  return Number.isInteger(spread) && spread >= 0 && spread < spreadCount(model);
}

// The pages of a spread; an index outside the book gives NO_PAGE on both sides. A wide page, and
// the page of single-page mode, is on the left: that surface fills the sheet.
export function spreadPages(model: SpreadModel, spread: number): SpreadPages {
  if (!isInside(model, spread)) return { left: NO_PAGE, right: NO_PAGE };
  const table = tableOf(model);
  const first = table.first[spread];
  const second = table.second[spread];
  if (model.isRightToLeft && !model.isSinglePage && table.isWide[spread] === 0) return { left: second, right: first };
  return { left: first, right: second };
}

// A spread of two-page mode filled by one wide page.
export function isWideSpread(model: SpreadModel, spread: number): boolean {
  return isInside(model, spread) && tableOf(model).isWide[spread] === 1;
}

// The spread that shows a page. Not clamped: pass the result through clampSpread. A page outside the
// book counts on from the nearest end as plain pairs would.
export function spreadOfPage(model: SpreadModel, page: number): number {
  const plain = (index: number) => Math.floor((index + coverOffset(model)) / pagesPerSpread(model));
  const table = tableOf(model);
  const last = table.spreadOfPage.length - 1;
  if (page < 0 || last < 0) return plain(page);
  if (page > last) return table.spreadOfPage[last] + plain(page) - plain(last);
  return table.spreadOfPage[Math.floor(page)];
}

export function clampSpread(model: SpreadModel, spread: number): number {
  return Math.min(Math.max(0, spread), Math.max(0, spreadCount(model) - 1));
}

// The spread's pages in reading order; NO_PAGE for an empty place.
function readingPages(model: SpreadModel, spread: number): [number, number] {
  if (!isInside(model, spread)) return [NO_PAGE, NO_PAGE];
  const table = tableOf(model);
  return [table.first[spread], table.second[spread]];
}

// The page stored as the reading position of a spread; 0 for a spread without pages.
export function firstPageOfSpread(model: SpreadModel, spread: number): number {
  const [first, second] = readingPages(model, spread);
  return first !== NO_PAGE ? first : Math.max(0, second);
}

// "2-3 / 5쪽" for two pages (in reading order), "1 / 5쪽" for one, "0 / 5쪽" for none.
export function spreadLabel(model: SpreadModel, spread: number): string {
  const [first, second] = readingPages(model, spread);
  const total = `${model.pageCount}쪽`;
  if (first !== NO_PAGE && second !== NO_PAGE) return `${first + 1}-${second + 1} / ${total}`;
  const shown = first === NO_PAGE ? second : first;
  return `${shown + 1} / ${total}`;
}

// The reading step towards a side of the book: +1 the right, −1 the left (an arrow key, a click on
// a half of the book, a sideways swipe).
export function stepTowards(model: SpreadModel, side: 1 | -1): 1 | -1 {
  return model.isRightToLeft ? (-side as 1 | -1) : side;
}

// The breaks with the one after `page` added, or taken away when it is there; sorted.
export function togglePairingBreak(breaks: readonly number[], page: number): number[] {
  const others = breaks.filter((other) => other !== page);
  return others.length < breaks.length ? others : [...others, page].sort((a, b) => a - b);
}

// Reading progress from 0 to 1: the last page of a book is 1, a one-page book always 1.
export function progressFraction(pageCount: number, page: number): number {
  if (pageCount <= 1) return pageCount === 1 ? 1 : 0;
  return Math.min(1, Math.max(0, page / (pageCount - 1)));
}

// The largest rectangle of the given aspect (width ÷ height) that fits the box, centred.
export function fitRect(boxWidth: number, boxHeight: number, aspect: number): Rect {
  if (boxWidth <= 0 || boxHeight <= 0 || aspect <= 0) return { left: 0, top: 0, width: 0, height: 0 };
  const width = Math.min(boxWidth, boxHeight * aspect);
  const height = width / aspect;
  return { left: (boxWidth - width) / 2, top: (boxHeight - height) / 2, width, height };
}

// One axis of a zoomed book. The book spans [start, start + size] in a view of extent `view`; the
// view's content is scaled by `zoom` about its origin and then shifted by the returned offset.
// A book no larger than the view is centred; a larger one may not show empty view on either side.
export function clampPan(wanted: number, start: number, size: number, view: number, zoom: number): number {
  const scaledStart = start * zoom;
  const scaledSize = size * zoom;
  if (scaledSize <= view) return (view - scaledSize) / 2 - scaledStart;
  return Math.min(-scaledStart, Math.max(view - scaledSize - scaledStart, wanted));
}

/** What a spread shows, as the shapes (width ÷ height) of its pages. */
export type SpreadShape =
  /** One page across the whole sheet: single-page mode, or a page shown alone. */
  | { alone: number }
  /** Two places either side of the spine; an empty place (null) takes the shape of the other. */
  | { left: number | null; right: number | null };

/** Where an open book lies in a box; the page places are in the box's coordinates too. */
export interface SpreadRects {
  sheet: Rect;
  left: Rect;
  right: Rect;
}

const NO_RECT: Rect = { left: 0, top: 0, width: 0, height: 0 };

/**
 * Lays out a spread in a box. Facing pages are scaled to the same height and meet at the spine; the
 * sheet is as wide as the two together, fitted to the box and centred. A page alone fills the sheet
 * and leaves the right place empty (all zero). Nothing to show gives all-zero rectangles.
 */
export function spreadRects(boxWidth: number, boxHeight: number, shape: SpreadShape): SpreadRects {
  if ('alone' in shape) {
    const sheet = fitRect(boxWidth, boxHeight, shape.alone);
    return { sheet, left: sheet, right: NO_RECT };
  }
  const left = shape.left ?? shape.right ?? 0;
  const right = shape.right ?? left;
  const sheet = fitRect(boxWidth, boxHeight, left + right);
  if (sheet.width === 0) return { sheet, left: NO_RECT, right: NO_RECT };
  // As a share of the sheet, so that two pages of one shape meet exactly at its middle.
  const spine = sheet.width * (left / (left + right));
  return {
    sheet,
    left: { ...sheet, width: spine },
    right: { ...sheet, left: sheet.left + spine, width: sheet.width - spine },
  };
}
