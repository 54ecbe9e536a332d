import { afterEach, describe, expect, it, vi } from 'vitest';
import { PageImageCache } from './page-cache';
import type { OpenedBook } from '../pdf';

interface FakeBitmap {
  page: number;
  width: number;
  close(): void;
}

// A fake renderer: each rendering waits until the test finishes or fails it (or `auto` is on).
// It records what was rendered, what was closed, and how many renderings ran at once.
function fakeRenderer({ auto = false } = {}) {
  const calls: Array<{ book: string; page: number; height: number; finish: () => void; fail: () => void }> = [];
  const closed: number[] = [];
  let running = 0;
  let mostAtOnce = 0;
  const render = (book: OpenedBook, page: number, height: number) =>
    new Promise<ImageBitmap>((resolve, reject) => {
      running += 1;
      mostAtOnce = Math.max(mostAtOnce, running);
      const bitmap: FakeBitmap = {
        page,
        width: 10,
        close() {
          this.width = 0;
          closed.push(page);
        },
      };
      const end = () => (running -= 1);
      const call = {
        book: book.path,
        page,
        height,
        finish: () => (end(), resolve(bitmap as unknown as ImageBitmap)),
        fail: () => (end(), reject(new Error('broken page'))),
      };
      calls.push(call);
      if (auto) call.finish();
    });
  return { render, calls, closed, mostAtOnce: () => mostAtOnce };
}

const book = (path: string, pageCount: number) => ({ path, pageCount }) as unknown as OpenedBook;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const pageOf = async (result: Promise<ImageBitmap | null>) => ((await result) as unknown as FakeBitmap | null)?.page;

afterEach(() => vi.restoreAllMocks());

describe('PageImageCache', () => {
  it('is idle once every rendering has ended, those asked for while it waited included', async () => {
    const renderer = fakeRenderer();
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1000);
    let idle = false;
    void cache.get(1);
    void cache.idle().then(() => (idle = true));
    await flush();
    renderer.calls[0].finish();
    void cache.get(2);
    await flush();
    expect(idle).toBe(false);
    renderer.calls[1].finish();
    await flush();
    expect(idle).toBe(true);
  });

  it.each([-1, 20])('gives no page for index %i outside the book and stores nothing', async (page) => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1000);
    expect(await cache.get(page)).toBeNull();
    expect(await cache.renderUncached(page, 2000)).toBeNull();
    expect(renderer.calls).toEqual([]);
  });

  it('gives no page without a book', async () => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(16, renderer.render);
    expect(await cache.get(0)).toBeNull();
    cache.setBook(book('a.pdf', 5), 1000);
    cache.setBook(null, 0);
    expect(await cache.get(0)).toBeNull();
    expect(renderer.calls).toEqual([]);
  });

  it('renders one page at a time, in the order asked, at the render height', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const renderer = fakeRenderer();
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1200);
    const results = [cache.get(4), cache.get(5), cache.renderUncached(4, 3000), cache.get(3)];
    for (let turn = 0; turn < 4; turn += 1) {
      await flush();
      expect(renderer.calls).toHaveLength(turn + 1);
      if (turn === 1) renderer.calls[turn]!.fail();
      else renderer.calls[turn]!.finish();
    }
    expect(renderer.calls.map(({ page, height }) => [page, height])).toEqual([
      [4, 1200],
      [5, 1200],
      [4, 3000],
      [3, 1200],
    ]);
    expect(renderer.mostAtOnce()).toBe(1);
    expect(await Promise.all(results.map(pageOf))).toEqual([4, undefined, 4, 3]);
  });

  it('shares one rendering between callers of the same page', async () => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1000);
    const first = cache.get(2);
    expect(cache.get(2)).toBe(first);
    expect(await first).toBe(await cache.get(2));
    expect(renderer.calls).toHaveLength(1);
  });

  it('logs a failed page and keeps its empty result until the entry goes', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const renderer = fakeRenderer();
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1000);
    const failed = cache.get(6);
    await flush();
    renderer.calls[0]!.fail();
    expect(await failed).toBeNull();
    expect(warn).toHaveBeenCalledWith('7쪽 그리기 실패', expect.any(Error));
    expect(await cache.get(6)).toBeNull();
    expect(renderer.calls).toHaveLength(1);
  });

  it.each([
    {
      name: 'the page farthest from the focus goes, never the one just asked for',
      capacity: 16,
      focus: 10,
      inserted: [...Array(16).keys()],
      asked: 16,
      evicted: [0],
    },
    { name: 'a tie drops the entry inserted first', capacity: 2, focus: 8, inserted: [12, 4], asked: 8, evicted: [12] },
    { name: 'a tie drops the entry inserted first (other order)', capacity: 2, focus: 8, inserted: [4, 12], asked: 8, evicted: [4] },
    { name: 'the asked page is kept even when farthest', capacity: 2, focus: 0, inserted: [1, 2], asked: 9, evicted: [2] },
  ])('eviction: $name', async ({ capacity, focus, inserted, asked, evicted }) => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(capacity, renderer.render);
    cache.setBook(book('a.pdf', 40), 1000);
    for (const page of inserted) await cache.get(page);
    cache.setFocus(focus);
    const kept = cache.get(asked);
    expect(await kept).not.toBeNull();
    expect(renderer.closed).toEqual(evicted);
    // A kept page is not rendered again; an evicted one is.
    const before = renderer.calls.length;
    expect(cache.get(asked)).toBe(kept);
    await cache.get(evicted[0]!);
    expect(renderer.calls.length).toBe(before + 1);
  });

  it('setFocus evicts down to the capacity around the new focus', async () => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(3, renderer.render);
    cache.setBook(book('a.pdf', 40), 1000);
    cache.setFocus(0);
    for (const page of [0, 1, 2]) await cache.get(page);
    cache.setFocus(30);
    await cache.get(30);
    expect(renderer.closed).toEqual([0]);
  });

  it('skips an evicted page whose rendering had not started', async () => {
    const renderer = fakeRenderer();
    const cache = new PageImageCache(1, renderer.render);
    cache.setBook(book('a.pdf', 40), 1000);
    const running = cache.get(0);
    await flush();
    cache.setFocus(20);
    const dropped = cache.get(9);
    const wanted = cache.get(20);
    renderer.calls[0]!.finish();
    expect(await dropped).toBeNull();
    await flush();
    renderer.calls[1]!.finish();
    expect(await pageOf(wanted)).toBe(20);
    expect(renderer.calls.map((call) => call.page)).toEqual([0, 20]);
    // Page 0 was evicted while rendering: its bitmap is released once it lands.
    expect(await pageOf(running)).toBe(0);
    expect(renderer.closed).toEqual([0]);
  });

  it('after setBook, drops the old book\u2019s waiting renderings and releases the running one', async () => {
    const renderer = fakeRenderer();
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('old.pdf', 20), 1000);
    const running = cache.get(1);
    const waiting = cache.get(2);
    const uncached = cache.renderUncached(3, 2000);
    await flush();
    cache.setBook(book('new.pdf', 20), 1400);
    const fresh = cache.get(1);
    renderer.calls[0]!.finish();
    expect(await waiting).toBeNull();
    expect(await uncached).toBeNull();
    await flush();
    renderer.calls[1]!.finish();
    expect(renderer.calls.map(({ book, page, height }) => [book, page, height])).toEqual([
      ['old.pdf', 1, 1000],
      ['new.pdf', 1, 1400],
    ]);
    expect(await pageOf(running)).toBe(1);
    expect(renderer.closed).toEqual([1]);
    expect(await pageOf(fresh)).toBe(1);
  });

  it('renderUncached stores nothing: a second call renders again, and the cached page is untouched', async () => {
    const renderer = fakeRenderer({ auto: true });
    const cache = new PageImageCache(16, renderer.render);
    cache.setBook(book('a.pdf', 20), 1000);
    const first = await cache.renderUncached(5, 2500);
    const second = await cache.renderUncached(5, 2500);
    expect(first).not.toBe(second);
    await cache.get(5);
    expect(renderer.calls.map(({ page, height }) => [page, height])).toEqual([
      [5, 2500],
      [5, 2500],
      [5, 1000],
    ]);
    cache.setBook(null, 0);
    await flush();
    // Only the cached bitmap belongs to the cache; the uncached ones are the caller's.
    expect(renderer.closed).toEqual([5]);
  });
});
