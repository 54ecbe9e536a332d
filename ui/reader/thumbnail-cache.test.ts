import { describe, expect, it } from 'vitest';
import { fakeBitmap, type FakeBitmap } from './fake-surfaces';
import type { OpenedBook } from '../pdf';
import { ThumbnailCache, distanceFromRange } from './thumbnail-cache';

const BOOK = { path: '/b.pdf', pageCount: 100 } as OpenedBook;
const OTHER = { path: '/c.pdf', pageCount: 100 } as OpenedBook;
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

/**
 * A cache whose renderings wait until the test ends them (`finish`), and a reader whose renderings
 * are pending until `readerDone`. Records what was rendered, shown and released.
 */
function setUp(capacity = 4, concurrency?: number) {
  const rendered: string[] = [];
  const shown: string[] = [];
  const bitmaps: FakeBitmap[] = [];
  const pending: Array<() => void> = [];
  let readerDone = () => {};
  let readerBusy: Promise<void> = Promise.resolve();
  const cache = new ThumbnailCache({
    capacity,
    concurrency,
    render: (book, page, height) => {
      rendered.push(`${book.path} ${page} @${height}`);
      return new Promise((resolve) =>
        pending.push(() => {
          const bitmap = fakeBitmap(`${book.path} ${page}`);
          bitmaps.push(bitmap);
          resolve(bitmap);
        }),
      );
    },
    readerIdle: () => readerBusy,
    onReady: (page) => void shown.push(String(page)),
  });
  return {
    cache,
    rendered,
    shown,
    released: () => bitmaps.filter((bitmap) => bitmap.released).map((bitmap) => bitmap.page),
    /** Ends the oldest rendering in flight. */
    finish: async () => {
      await settle();
      pending.shift()?.();
      await settle();
    },
    readerRenders: () => {
      readerBusy = new Promise((resolve) => (readerDone = resolve));
    },
    readerDone: async () => {
      readerDone();
      await settle();
    },
  };
}

describe('ThumbnailCache', () => {
  it('renders the wanted pages one at a time, most urgent first, at the book’s height', async () => {
    const ui = setUp();
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([5, 4, 6]);
    await settle();
    expect(ui.rendered).toEqual(['/b.pdf 5 @150']);
    await ui.finish();
    await ui.finish();
    await ui.finish();
    expect(ui.rendered).toEqual(['/b.pdf 5 @150', '/b.pdf 4 @150', '/b.pdf 6 @150']);
    expect(ui.shown).toEqual(['5', '4', '6']);
    expect(ui.cache.get(4)?.width).toBe(700);
  });

  it('with room for three renderings, starts the three most urgent, then each next one as one ends', async () => {
    const ui = setUp(8, 3);
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([5, 4, 6, 3, 7]);
    await settle();
    expect(ui.rendered.map((line) => line.split(' ')[1])).toEqual(['5', '4', '6']);
    await ui.finish();
    expect(ui.rendered.map((line) => line.split(' ')[1])).toEqual(['5', '4', '6', '3']);
    ui.cache.want([7, 5]);
    for (let i = 0; i < 4; i += 1) await ui.finish();
    expect(ui.rendered.map((line) => line.split(' ')[1])).toEqual(['5', '4', '6', '3', '7']);
    expect(ui.shown).toEqual(['5', '4', '6', '3', '7']);
  });

  it('another book while three renderings are under way: none of them is kept, the new book’s pages follow them', async () => {
    const ui = setUp(8, 3);
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([1, 2, 3]);
    await settle();
    ui.cache.setBook(OTHER, 150);
    ui.cache.want([1, 2]);
    for (let i = 0; i < 5; i += 1) await ui.finish();
    expect(ui.rendered.slice(3)).toEqual(['/c.pdf 1 @150', '/c.pdf 2 @150']);
    expect(ui.released()).toEqual(['/b.pdf 1', '/b.pdf 2', '/b.pdf 3']);
    expect([ui.cache.get(1), ui.cache.get(2)].map((bitmap) => (bitmap as FakeBitmap | undefined)?.page)).toEqual(['/c.pdf 1', '/c.pdf 2']);
  });

  it('skips pages that are no longer wanted and never renders a kept one again', async () => {
    const ui = setUp();
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([1, 2, 3]);
    await settle();
    ui.cache.want([9, 1]);
    await ui.finish();
    await ui.finish();
    ui.cache.want([1, 9]);
    await settle();
    expect(ui.rendered.map((line) => line.split(' ')[1])).toEqual(['1', '9']);
  });

  it('waits while the reader renders its pages', async () => {
    const ui = setUp();
    ui.cache.setBook(BOOK, 150);
    ui.readerRenders();
    ui.cache.want([1]);
    await settle();
    expect(ui.rendered).toEqual([]);
    await ui.readerDone();
    expect(ui.rendered).toEqual(['/b.pdf 1 @150']);
  });

  it('keeps at most its capacity, releasing the thumbnails farthest from the wanted pages', async () => {
    const ui = setUp(4);
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([10, 11, 12, 13]);
    for (let i = 0; i < 4; i += 1) await ui.finish();
    ui.cache.want([14, 15]);
    await ui.finish();
    await ui.finish();
    expect(ui.released()).toEqual(['/b.pdf 10', '/b.pdf 11']);
    expect([10, 11, 12, 13, 14, 15].map((page) => ui.cache.get(page) !== undefined)).toEqual([false, false, true, true, true, true]);
  });

  it('asks for no more pages than it can keep', async () => {
    const ui = setUp(2);
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([1, 2, 3, 4]);
    for (let i = 0; i < 4; i += 1) await ui.finish();
    expect(ui.rendered.map((line) => line.split(' ')[1])).toEqual(['1', '2']);
    expect(ui.released()).toEqual([]);
  });

  it('another book releases every kept thumbnail and drops the rendering in flight', async () => {
    const ui = setUp();
    ui.cache.setBook(BOOK, 150);
    ui.cache.want([1, 2]);
    await ui.finish();
    ui.cache.setBook(OTHER, 150);
    await ui.finish();
    expect(ui.released()).toEqual(['/b.pdf 1', '/b.pdf 2']);
    expect(ui.shown).toEqual(['1']);
    expect(ui.cache.get(2)).toBeUndefined();
    ui.cache.want([2]);
    await settle();
    expect(ui.rendered.at(-1)).toBe('/c.pdf 2 @150');
  });

  it.each([
    [3, 5, 8, 2],
    [5, 5, 8, 0],
    [8, 5, 8, 0],
    [11, 5, 8, 3],
  ])('page %i lies %i … %i away: %i', (page, low, high, distance) => {
    expect(distanceFromRange(page, low, high)).toBe(distance);
  });
});
