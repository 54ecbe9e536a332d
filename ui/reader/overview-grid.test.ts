import { describe, expect, it } from 'vitest';
import { moveInGrid, overviewCells } from './overview-grid';
import { NO_PAGE, type SpreadModel } from './spread';

const book = (pageCount: number, more: Partial<SpreadModel> = {}): SpreadModel => ({
  pageCount,
  isSinglePage: false,
  isCoverSingle: true,
  ...more,
});
const layout = (model: SpreadModel) => overviewCells(model).map(({ places, label }) => ({ places, label }));
const _ = NO_PAGE;

describe('overviewCells', () => {
  it.each([
    {
      name: 'the cover alone on the right, then pairs, the last page alone',
      model: book(4),
      cells: [
        { places: [_, 0], label: '1' },
        { places: [1, 2], label: '2-3' },
        { places: [3, _], label: '4' },
      ],
    },
    {
      name: 'right to left: the cover alone on the left, each pair mirrored, labels in reading order',
      model: book(4, { isRightToLeft: true }),
      cells: [
        { places: [0, _], label: '1' },
        { places: [2, 1], label: '2-3' },
        { places: [_, 3], label: '4' },
      ],
    },
    {
      name: 'a wide page fills a cell alone and the pairing goes on after it',
      model: book(5, { isCoverSingle: false, widePages: [2] }),
      cells: [
        { places: [0, 1], label: '1-2' },
        { places: [2], label: '3' },
        { places: [3, 4], label: '4-5' },
      ],
    },
    {
      name: 'a pairing break leaves the place after its page empty',
      model: book(4, { isCoverSingle: false, pairingBreaks: [0] }),
      cells: [
        { places: [0, _], label: '1' },
        { places: [1, 2], label: '2-3' },
        { places: [3, _], label: '4' },
      ],
    },
    {
      name: 'a landscape book: one page per cell',
      model: book(3, { isSinglePage: true }),
      cells: [
        { places: [0], label: '1' },
        { places: [1], label: '2' },
        { places: [2], label: '3' },
      ],
    },
  ])('$name', ({ model, cells }) => {
    expect(layout(model)).toEqual(cells);
  });

  it('a book without pages has no cells', () => {
    expect(overviewCells(book(0))).toEqual([]);
  });
});

describe('moveInGrid', () => {
  const grid = { columns: 4, count: 10, rightToLeft: false };
  it.each([
    ['ArrowRight', 5, 6, 4],
    ['ArrowLeft', 5, 4, 6],
    ['ArrowDown', 5, 9, 9],
    ['ArrowUp', 5, 1, 1],
    ['ArrowDown', 7, 9, 9],
    ['ArrowUp', 2, 0, 0],
    ['ArrowRight', 9, 9, 8],
    ['ArrowLeft', 0, 0, 1],
    ['Home', 6, 0, 0],
    ['End', 2, 9, 9],
  ])('%s from cell %i goes to %i, or %i when rows run right to left', (code, from, ltr, rtl) => {
    expect(moveInGrid(from, code, grid)).toBe(ltr);
    expect(moveInGrid(from, code, { ...grid, rightToLeft: true })).toBe(rtl);
  });

  it.each(['KeyX', 'Tab', 'PageDown'])('%s does not move', (code) => {
    expect(moveInGrid(3, code, grid)).toBeNull();
  });

  it('an empty grid has nowhere to go', () => {
    expect(moveInGrid(0, 'ArrowRight', { ...grid, count: 0 })).toBeNull();
  });
});
