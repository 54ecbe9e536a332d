import { describe, expect, it } from 'vitest';
import {
  NO_PAGE,
  clampPan,
  clampSpread,
  coverOffset,
  firstPageOfSpread,
  fitRect,
  isWideSpread,
  pagesPerSpread,
  progressFraction,
  spreadCount,
  spreadLabel,
  spreadOfPage,
  spreadPages,
  stepTowards,
  togglePairingBreak,
  type SpreadModel,
} from './spread';
import { spreadRects, type Rect, type SpreadShape } from './spread';

const twoPage = (pageCount: number, isCoverSingle: boolean): SpreadModel => ({
  pageCount,
  isSinglePage: false,
  isCoverSingle,
});
const singlePage = (pageCount: number, isCoverSingle: boolean): SpreadModel => ({
  pageCount,
  isSinglePage: true,
  isCoverSingle,
});

// Each spread as the user sees it: 1-based pages "left / right" ("–" for an empty side; single-page
// mode shows one number), then its label.
const SPREAD_TABLES: [string, SpreadModel, [string, string][]][] = [
  ['5 pages, cover single', twoPage(5, true), [['– / 1', '1 / 5쪽'], ['2 / 3', '2-3 / 5쪽'], ['4 / 5', '4-5 / 5쪽']]],
  [
    '6 pages, cover single',
    twoPage(6, true),
    [['– / 1', '1 / 6쪽'], ['2 / 3', '2-3 / 6쪽'], ['4 / 5', '4-5 / 6쪽'], ['6 / –', '6 / 6쪽']],
  ],
  ['5 pages, cover not single', twoPage(5, false), [['1 / 2', '1-2 / 5쪽'], ['3 / 4', '3-4 / 5쪽'], ['5 / –', '5 / 5쪽']]],
  ['6 pages, cover not single', twoPage(6, false), [['1 / 2', '1-2 / 6쪽'], ['3 / 4', '3-4 / 6쪽'], ['5 / 6', '5-6 / 6쪽']]],
  ...[true, false].map((cover): [string, SpreadModel, [string, string][]] => [
    `5 pages, single page, cover single ${cover}`,
    singlePage(5, cover),
    [['1', '1 / 5쪽'], ['2', '2 / 5쪽'], ['3', '3 / 5쪽'], ['4', '4 / 5쪽'], ['5', '5 / 5쪽']],
  ]),
  ['2 pages, cover single', twoPage(2, true), [['– / 1', '1 / 2쪽'], ['2 / –', '2 / 2쪽']]],
  ['2 pages, cover not single', twoPage(2, false), [['1 / 2', '1-2 / 2쪽']]],
  ['1 page, cover single', twoPage(1, true), [['– / 1', '1 / 1쪽']]],
  ['1 page, cover not single', twoPage(1, false), [['1 / –', '1 / 1쪽']]],
  ['0 pages, cover single', twoPage(0, true), []],
  ['0 pages, cover not single', twoPage(0, false), []],
  ['0 pages, single page', singlePage(0, true), []],
];

function shownPages(model: SpreadModel, spread: number): string {
  const { left, right } = spreadPages(model, spread);
  const number = (page: number) => (page === NO_PAGE ? '–' : String(page + 1));
  return model.isSinglePage ? number(left) : `${number(left)} / ${number(right)}`;
}

describe.each(SPREAD_TABLES)('%s', (_name, model, spreads) => {
  it('has the spreads of the table with their labels', () => {
    expect(spreadCount(model)).toBe(spreads.length);
    expect(spreads.map((_, spread) => [shownPages(model, spread), spreadLabel(model, spread)])).toEqual(spreads);
  });

  it('finds every page in the spread that shows it, and stores the first page of each spread', () => {
    for (let page = 0; page < model.pageCount; page++) {
      const { left, right } = spreadPages(model, spreadOfPage(model, page));
      expect([left, right]).toContain(page);
    }
    const firsts = spreads.map((_, spread) => firstPageOfSpread(model, spread));
    const expected = spreads.map((_, spread) => {
      const { left, right } = spreadPages(model, spread);
      return left === NO_PAGE ? right : left;
    });
    expect(firsts).toEqual(expected);
  });

  it('shows no page outside the book', () => {
    for (const spread of [-1, spreads.length, spreads.length + 5]) {
      expect(spreadPages(model, spread)).toEqual({ left: NO_PAGE, right: NO_PAGE });
    }
  });
});

// Books laid out beyond plain pairs. Each spread as the user sees it: 1-based pages "left / right",
// "3 wide" for a wide page across the sheet; then its label and the page written as lastPage.
type LaidOut = [shown: string, label: string, lastPage: number];
const book = (pageCount: number, layout: Partial<SpreadModel>): SpreadModel => ({
  pageCount,
  isSinglePage: false,
  isCoverSingle: true,
  ...layout,
});
const LAYOUT_TABLES: [string, SpreadModel, LaidOut[]][] = [
  [
    'a wide cover',
    book(4, { widePages: [0] }),
    [['1 wide', '1 / 4쪽', 0], ['2 / 3', '2-3 / 4쪽', 1], ['4 / –', '4 / 4쪽', 3]],
  ],
  [
    'a wide page after the cover',
    book(4, { widePages: [1] }),
    [['– / 1', '1 / 4쪽', 0], ['2 wide', '2 / 4쪽', 1], ['3 / 4', '3-4 / 4쪽', 2]],
  ],
  [
    'a wide page in the middle that would have been on the right',
    book(7, { widePages: [3] }),
    [['– / 1', '1 / 7쪽', 0], ['2 / 3', '2-3 / 7쪽', 1], ['4 wide', '4 / 7쪽', 3], ['5 / 6', '5-6 / 7쪽', 4], ['7 / –', '7 / 7쪽', 6]],
  ],
  [
    'a wide page in the middle that would have been on the left',
    book(6, { widePages: [3], isCoverSingle: false }),
    [['1 / 2', '1-2 / 6쪽', 0], ['3 / –', '3 / 6쪽', 2], ['4 wide', '4 / 6쪽', 3], ['5 / 6', '5-6 / 6쪽', 4]],
  ],
  ['two wide pages in a row', book(4, { widePages: [1, 2] }), [['– / 1', '1 / 4쪽', 0], ['2 wide', '2 / 4쪽', 1], ['3 wide', '3 / 4쪽', 2], ['4 / –', '4 / 4쪽', 3]]],
  ['a wide last page', book(4, { widePages: [3] }), [['– / 1', '1 / 4쪽', 0], ['2 / 3', '2-3 / 4쪽', 1], ['4 wide', '4 / 4쪽', 3]]],
  ['wide pages outside the book', book(3, { widePages: [-1, 3, 9] }), [['– / 1', '1 / 3쪽', 0], ['2 / 3', '2-3 / 3쪽', 1]]],
  [
    'a break at the cover',
    book(4, { pairingBreaks: [0] }),
    [['– / 1', '1 / 4쪽', 0], ['– / 2', '2 / 4쪽', 1], ['3 / 4', '3-4 / 4쪽', 2]],
  ],
  [
    'a break in the middle',
    book(7, { pairingBreaks: [3] }),
    [['– / 1', '1 / 7쪽', 0], ['2 / 3', '2-3 / 7쪽', 1], ['4 / –', '4 / 7쪽', 3], ['5 / 6', '5-6 / 7쪽', 4], ['7 / –', '7 / 7쪽', 6]],
  ],
  [
    'two breaks, the second undoing the first',
    book(7, { pairingBreaks: [1, 4] }),
    [['– / 1', '1 / 7쪽', 0], ['2 / –', '2 / 7쪽', 1], ['3 / 4', '3-4 / 7쪽', 2], ['5 / –', '5 / 7쪽', 4], ['6 / 7', '6-7 / 7쪽', 5]],
  ],
  ['a break at the last page', book(3, { pairingBreaks: [2] }), [['– / 1', '1 / 3쪽', 0], ['2 / 3', '2-3 / 3쪽', 1]]],
  ['a break on a wide page', book(4, { widePages: [1], pairingBreaks: [1] }), [['– / 1', '1 / 4쪽', 0], ['2 wide', '2 / 4쪽', 1], ['– / 3', '3 / 4쪽', 2], ['4 / –', '4 / 4쪽', 3]]],
  [
    'a break before a wide page changes nothing',
    book(5, { widePages: [3], pairingBreaks: [2] }),
    [['– / 1', '1 / 5쪽', 0], ['2 / 3', '2-3 / 5쪽', 1], ['4 wide', '4 / 5쪽', 3], ['5 / –', '5 / 5쪽', 4]],
  ],
  ['right to left', book(5, { isRightToLeft: true }), [['1 / –', '1 / 5쪽', 0], ['3 / 2', '2-3 / 5쪽', 1], ['5 / 4', '4-5 / 5쪽', 3]]],
  [
    'right to left, cover not single',
    book(5, { isRightToLeft: true, isCoverSingle: false }),
    [['2 / 1', '1-2 / 5쪽', 0], ['4 / 3', '3-4 / 5쪽', 2], ['– / 5', '5 / 5쪽', 4]],
  ],
  [
    'right to left with a wide page and a break',
    book(7, { isRightToLeft: true, widePages: [2], pairingBreaks: [4] }),
    [
      ['1 / –', '1 / 7쪽', 0],
      ['– / 2', '2 / 7쪽', 1],
      ['3 wide', '3 / 7쪽', 2],
      ['5 / 4', '4-5 / 7쪽', 3],
      ['6 / –', '6 / 7쪽', 5],
      ['– / 7', '7 / 7쪽', 6],
    ],
  ],
  [
    'single page ignores wide pages and breaks',
    { pageCount: 3, isSinglePage: true, isCoverSingle: true, widePages: [1], pairingBreaks: [0], isRightToLeft: true },
    [['1', '1 / 3쪽', 0], ['2', '2 / 3쪽', 1], ['3', '3 / 3쪽', 2]],
  ],
];

function laidOutPages(model: SpreadModel, spread: number): string {
  const { left } = spreadPages(model, spread);
  if (isWideSpread(model, spread)) return `${left + 1} wide`;
  return shownPages(model, spread);
}

describe.each(LAYOUT_TABLES)('%s', (_name, model, spreads) => {
  it('has the spreads of the table with their labels and stored pages', () => {
    expect(spreadCount(model)).toBe(spreads.length);
    const laidOut = spreads.map((_, spread): LaidOut => [
      laidOutPages(model, spread),
      spreadLabel(model, spread),
      firstPageOfSpread(model, spread),
    ]);
    expect(laidOut).toEqual(spreads);
  });

  it('finds every page in the spread that shows it, and the stored page of a spread in that spread', () => {
    for (let page = 0; page < model.pageCount; page++) {
      const { left, right } = spreadPages(model, spreadOfPage(model, page));
      expect([left, right]).toContain(page);
    }
    spreads.forEach(([, , lastPage], spread) => expect(spreadOfPage(model, lastPage)).toBe(spread));
  });
});

describe('layout beyond plain pairs', () => {
  it.each<[string, SpreadModel, number, number]>([
    ['a page before the book', book(7, { widePages: [3] }), -1, 0],
    ['the page after the book', book(7, { widePages: [3] }), 7, 5],
    ['far past the end', book(7, { pairingBreaks: [3] }), 11, 7],
    ['past the end of a book without pages', book(0, { widePages: [0] }), 3, 2],
  ])('spreadOfPage of %s counts on as plain pairs do', (_name, model, page, spread) => {
    expect(spreadOfPage(model, page)).toBe(spread);
  });

  it.each<[string, SpreadModel, 1 | -1, 1 | -1]>([
    ['left to right, towards the right', book(5, {}), 1, 1],
    ['left to right, towards the left', book(5, {}), -1, -1],
    ['right to left, towards the left', book(5, { isRightToLeft: true }), -1, 1],
    ['right to left, towards the right', book(5, { isRightToLeft: true }), 1, -1],
  ])('stepTowards, %s', (_name, model, side, step) => {
    expect(stepTowards(model, side)).toBe(step);
  });

  it.each<[string, number[], number, number[]]>([
    ['adds to none', [], 4, [4]],
    ['adds in order', [2, 9], 4, [2, 4, 9]],
    ['takes away the one there', [2, 4, 9], 4, [2, 9]],
    ['takes away the only one', [4], 4, []],
  ])('togglePairingBreak %s', (_name, breaks, page, toggled) => {
    expect(togglePairingBreak(breaks, page)).toEqual(toggled);
  });

  it('shows nothing outside a book laid out beyond plain pairs', () => {
    const model = book(7, { widePages: [3], pairingBreaks: [5], isRightToLeft: true });
    for (const spread of [-1, 6, 1.5]) {
      expect(spreadPages(model, spread)).toEqual({ left: NO_PAGE, right: NO_PAGE });
      expect(isWideSpread(model, spread)).toBe(false);
    }
  });
});

describe('spread arithmetic', () => {
  it.each<[string, SpreadModel, number, number]>([
    ['two-page, cover single', twoPage(6, true), 2, 1],
    ['two-page, cover not single', twoPage(6, false), 2, 0],
    ['single page ignores cover single', singlePage(6, true), 1, 0],
    ['single page', singlePage(6, false), 1, 0],
  ])('%s: pages per spread and cover offset', (_name, model, perSpread, offset) => {
    expect(pagesPerSpread(model)).toBe(perSpread);
    expect(coverOffset(model)).toBe(offset);
  });

  it.each<[string, SpreadModel, number, number]>([
    ['cover single, cover page', twoPage(6, true), 0, 0],
    ['cover single, page 2', twoPage(6, true), 1, 1],
    ['cover single, page 3', twoPage(6, true), 2, 1],
    ['cover single, page 4', twoPage(6, true), 3, 2],
    ['cover single, page 5', twoPage(6, true), 4, 2],
    ['cover not single, page 1', twoPage(6, false), 0, 0],
    ['cover not single, page 2', twoPage(6, false), 1, 0],
    ['cover not single, page 3', twoPage(6, false), 2, 1],
    ['cover not single, page 4', twoPage(6, false), 3, 1],
    ['cover single, index −1', twoPage(6, true), -1, 0],
    ['cover not single, index −1', twoPage(6, false), -1, -1],
    ['single page, index −1', singlePage(6, false), -1, -1],
    ['past the end, not clamped', twoPage(6, false), 40, 20],
  ])('spreadOfPage, %s', (_name, model, page, spread) => {
    expect(spreadOfPage(model, page)).toBe(spread);
  });

  it.each<[string, SpreadModel, number, number]>([
    ['negative', twoPage(6, true), -3, 0],
    ['inside', twoPage(6, true), 2, 2],
    ['the last', twoPage(6, true), 3, 3],
    ['past the end', twoPage(6, true), 9, 3],
    ['no spreads', twoPage(0, true), 4, 0],
    ['no spreads, negative', twoPage(0, true), -4, 0],
  ])('clampSpread, %s', (_name, model, spread, clamped) => {
    expect(clampSpread(model, spread)).toBe(clamped);
  });

  it.each<[string, SpreadModel, number, number]>([
    ['the cover spread', twoPage(6, true), 0, 0],
    ['a last spread with only its left page', twoPage(6, true), 3, 5],
    ['a spread without pages', twoPage(6, true), 7, 0],
  ])('firstPageOfSpread of %s', (_name, model, spread, page) => {
    expect(firstPageOfSpread(model, spread)).toBe(page);
  });

  it('labels a book without pages 0 / 0쪽', () => {
    expect(spreadLabel(twoPage(0, true), 0)).toBe('0 / 0쪽');
    expect(spreadLabel(twoPage(0, false), 0)).toBe('0 / 0쪽');
  });

  it.each<[number, number, number]>([
    [0, 0, 0],
    [-2, 0, 0],
    [1, 0, 1],
    [1, 7, 1],
    [11, 5, 0.5],
    [11, 10, 1],
    [11, 20, 1],
    [11, -4, 0],
    [2, 0, 0],
  ])('progressFraction of %i pages at index %i is %d', (pageCount, page, fraction) => {
    expect(progressFraction(pageCount, page)).toBe(fraction);
  });
});

describe('fitRect', () => {
  it.each<[string, number, number, number, [number, number, number, number]]>([
    ['a wide box', 1000, 600, 1.4, [80, 0, 840, 600]],
    ['a tall box', 800, 1000, 0.7, [50, 0, 700, 1000]],
    ['a box narrower than the aspect', 1000, 1000, 2, [0, 250, 1000, 500]],
    ['the exact aspect', 1400, 1000, 1.4, [0, 0, 1400, 1000]],
    ['a zero-sized box', 0, 0, 1.4, [0, 0, 0, 0]],
    ['a zero width', 0, 600, 1.4, [0, 0, 0, 0]],
    ['a negative height', 1000, -1, 1.4, [0, 0, 0, 0]],
    ['a zero aspect', 1000, 600, 0, [0, 0, 0, 0]],
  ])('%s', (_name, boxWidth, boxHeight, aspect, [left, top, width, height]) => {
    const rect = fitRect(boxWidth, boxHeight, aspect);
    expect(rect.left).toBeCloseTo(left, 9);
    expect(rect.top).toBeCloseTo(top, 9);
    expect(rect.width).toBeCloseTo(width, 9);
    expect(rect.height).toBeCloseTo(height, 9);
  });
});

describe('clampPan', () => {
  // The book spans x = 80 … 920 in a view 1000 wide.
  it.each<[string, number, number, number]>([
    ['zoom 1 ignores a wanted offset', 1, 300, 0],
    ['zoom 1 ignores a negative wanted offset', 1, -300, 0],
    ['zoom 2 keeps an allowed offset', 2, -500, -500],
    ['zoom 2 keeps the near edge at the view', 2, 0, -160],
    ['zoom 2 keeps the far edge at the view', 2, -5000, -840],
    ['zoom 2 at the near limit', 2, -160, -160],
    ['zoom 2 at the far limit', 2, -840, -840],
    ['a zoom that still fits centres the book', 1.1, -300, -50],
  ])('%s', (_name, zoom, wanted, offset) => {
    expect(clampPan(wanted, 80, 840, 1000, zoom)).toBeCloseTo(offset, 9);
  });

  it('gives 0 on both axes at zoom 1 for a rectangle from fitRect', () => {
    const rect = fitRect(1000, 600, 1.4);
    expect(clampPan(123, rect.left, rect.width, 1000, 1)).toBeCloseTo(0, 9);
    expect(clampPan(-45, rect.top, rect.height, 600, 1)).toBeCloseTo(0, 9);
  });
});

describe('spreadRects', () => {
  type Box = [left: number, top: number, width: number, height: number];
  const none: Box = [0, 0, 0, 0];
  const pair: Box[] = [[80, 0, 840, 600], [80, 0, 420, 600], [500, 0, 420, 600]];

  // Box width and height, what the spread shows, then the sheet, the left place and the right place.
  it.each<[string, number, number, SpreadShape, Box[]]>([
    ['two pages of one shape', 1000, 600, { left: 0.7, right: 0.7 }, pair],
    ['the cover alone: the empty left place takes its shape', 1000, 600, { left: null, right: 0.7 }, pair],
    ['a last page alone on the left', 1000, 600, { left: 0.7, right: null }, pair],
    [
      'a narrow page beside a wider one: same height, meeting at the spine',
      1000, 400, { left: 0.5, right: 0.75 },
      [[250, 0, 500, 400], [250, 0, 200, 400], [450, 0, 300, 400]],
    ],
    [
      'a wider page on the left',
      1000, 400, { left: 0.75, right: 0.5 },
      [[250, 0, 500, 400], [250, 0, 300, 400], [550, 0, 200, 400]],
    ],
    [
      'a box too narrow for the pair: fitted to its width, centred on its height',
      800, 1000, { left: 0.5, right: 1.5 },
      [[0, 300, 800, 400], [0, 300, 200, 400], [200, 300, 600, 400]],
    ],
    ['a wide page alone across the whole sheet', 1000, 600, { alone: 1.4 }, [[80, 0, 840, 600], [80, 0, 840, 600], none]],
    ['a portrait page alone (single-page mode)', 1000, 600, { alone: 0.7 }, [[290, 0, 420, 600], [290, 0, 420, 600], none]],
    ['a zero-sized box', 0, 0, { left: 0.7, right: 0.7 }, [none, none, none]],
    ['a zero-sized box, a page alone', 0, 600, { alone: 0.7 }, [none, none, none]],
    ['no page on either side', 1000, 600, { left: null, right: null }, [none, none, none]],
  ])('%s', (_name, boxWidth, boxHeight, shape, wanted) => {
    const { sheet, left, right } = spreadRects(boxWidth, boxHeight, shape);
    [sheet, left, right].forEach((rect: Rect, i) => {
      const got = [rect.left, rect.top, rect.width, rect.height];
      got.forEach((value, j) => expect(value, `rectangle ${i}, value ${j}`).toBeCloseTo(wanted[i][j], 9));
    });
  });

  // Books whose facing pages share one shape lay out exactly as a sheet of twice that shape, split in the middle.
  it.each([
    [1560, 903, 595.28 / 841.89],
    [1234.5, 987.25, 612 / 792],
    [640, 1000, 420 / 595],
  ])('two pages of one shape in %s × %s are the sheet of twice the shape, split in its middle', (boxWidth, boxHeight, aspect) => {
    const { sheet, left, right } = spreadRects(boxWidth, boxHeight, { left: aspect, right: aspect });
    expect(sheet).toEqual(fitRect(boxWidth, boxHeight, aspect * 2));
    expect([left.width, right.left, right.width]).toEqual([sheet.width / 2, sheet.left + sheet.width / 2, sheet.width / 2]);
    expect(spreadRects(boxWidth, boxHeight, { left: null, right: aspect })).toEqual({ sheet, left, right });
  });
});
