// Spread arithmetic: which pages an open book shows together, what the page label says, where the
// book sits in the view and how far a zoomed book may move. Pure functions; nothing is remembered.
//
// Page and spread indices are 0-based; NO_PAGE marks an empty side of a spread.

export const NO_PAGE = -1;

export interface SpreadModel {
  // Pages of the open book; 0 when none is open.
  pageCount: number;
  // One page per spread (books whose first page is landscape).
  isSinglePage: boolean;
  // The cover stands alone on the right of the first spread; ignored in single-page mode.
  isCoverSingle: boolean;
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

export function pagesPerSpread(model: SpreadModel): number {
  return model.isSinglePage ? 1 : 2;
}

// How many empty page places precede the cover: 1 when it stands alone on the right.
export function coverOffset(model: SpreadModel): number {
  return model.isCoverSingle && !model.isSinglePage ? 1 : 0;
}

export function spreadCount(model: SpreadModel): number {
  if (model.pageCount <= 0) return 0;
  const perSpread = pagesPerSpread(model);
  return Math.floor((model.pageCount + coverOffset(model) + perSpread - 1) / perSpread);
}

// The pages of a spread; an index outside the book gives NO_PAGE on both sides.
export function spreadPages(model: SpreadModel, spread: number): SpreadPages {
  const perSpread = pagesPerSpread(model);
  const base = spread * perSpread - coverOffset(model);
  const existing = (page: number) => (page >= 0 && page < model.pageCount ? page : NO_PAGE);
  return {
    left: existing(base),
    right: perSpread === 1 ? NO_PAGE : existing(base + 1),
  };
}

// The spread that shows a page. Not clamped: pass the result through clampSpread.
export function spreadOfPage(model: SpreadModel, page: number): number {
  return Math.floor((page + coverOffset(model)) / pagesPerSpread(model));
}

export function clampSpread(model: SpreadModel, spread: number): number {
  return Math.min(Math.max(0, spread), Math.max(0, spreadCount(model) - 1));
}

// The page stored as the reading position of a spread; 0 for a spread without pages.
export function firstPageOfSpread(model: SpreadModel, spread: number): number {
  const { left, right } = spreadPages(model, spread);
  return left !== NO_PAGE ? left : Math.max(0, right);
}

// "2-3 / 5쪽" for two pages, "1 / 5쪽" for one, "0 / 5쪽" for none.
export function spreadLabel(model: SpreadModel, spread: number): string {
  const { left, right } = spreadPages(model, spread);
  const total = `${model.pageCount}쪽`;
  if (left !== NO_PAGE && right !== NO_PAGE) return `${left + 1}-${right + 1} / ${total}`;
  const shown = left === NO_PAGE ? right : left;
  return `${shown + 1} / ${total}`;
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
