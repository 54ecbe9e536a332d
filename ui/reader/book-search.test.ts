import { describe, expect, it } from 'vitest';
import type { OpenedBook, PageTextItem } from '../pdf';
import { BookSearch, BookText } from './book-search';
import { foldText } from './find-text';

/** A book whose pages hold these texts, and the order its pages' text was read in. */
function bookOf(pages: string[]) {
  const read: number[] = [];
  const book = { path: '/books/a.pdf', pageCount: pages.length } as OpenedBook;
  const item = (text: string): PageTextItem => ({ text, endsLine: true, box: [0, 0, 1, 0, 0, -0.1] });
  const text = new BookText(
    book,
    async (_, page) => {
      read.push(page);
      return pages[page] === '' ? [] : [item(pages[page])];
    },
    async () => {},
  );
  return { text, read };
}

async function searched(pages: string[], query: string, fromPage = 0) {
  const { text, read } = bookOf(pages);
  const search = new BookSearch(text, foldText(query));
  const found: number[] = [];
  await search.run(fromPage, { onPage: (page, matches) => matches.length && found.push(page), onDone() {}, onError: (error) => { throw error; } });
  return { search, read, found, text };
}

describe('BookSearch', () => {
  const pages = ['바다', '산 바다 바다', '', '들', '바다'];

  it('reads from the given page to the end, then the pages before it, and counts in book order', async () => {
    const { search, read, found } = await searched(pages, '바다', 3);
    expect(read).toEqual([3, 4, 0, 1, 2]);
    expect(found).toEqual([4, 0, 1]);
    expect(search.total).toBe(4);
    expect([search.ordinal({ page: 0, index: 0 }), search.ordinal({ page: 1, index: 1 }), search.ordinal({ page: 4, index: 0 })]).toEqual([1, 3, 4]);
  });

  it.each([
    ['within a page', { page: 1, index: 0 }, 1, { place: { page: 1, index: 1 }, wrapped: false }],
    ['to the next page with matches', { page: 1, index: 1 }, 1, { place: { page: 4, index: 0 }, wrapped: false }],
    ['round the end', { page: 4, index: 0 }, 1, { place: { page: 0, index: 0 }, wrapped: true }],
    ['back to the last match of a page', { page: 4, index: 0 }, -1, { place: { page: 1, index: 1 }, wrapped: false }],
    ['back round the beginning', { page: 0, index: 0 }, -1, { place: { page: 4, index: 0 }, wrapped: true }],
    ['from before a page without matches', { page: 3, index: -1 }, 1, { place: { page: 4, index: 0 }, wrapped: false }],
    ['back from after a page without matches', { page: 2, index: 0 }, -1, { place: { page: 1, index: 1 }, wrapped: false }],
  ] as const)('steps %s', async (_, from, direction, expected) => {
    const { search } = await searched(pages, '바다');
    expect(search.step(from, direction)).toEqual(expected);
  });

  it('reads each page once for every search of the book, and knows a book without text', async () => {
    const { text, read } = bookOf(['', ' ', '']);
    expect(text.hasText()).toBeUndefined();
    for (const query of ['바다', '산']) {
      await new BookSearch(text, foldText(query)).run(0, { onPage() {}, onDone() {}, onError() {} });
    }
    expect(read).toEqual([0, 1, 2]);
    expect(text.hasText()).toBe(false);
  });

  it('stops after the page it is reading', async () => {
    const { text, read } = bookOf(pages);
    const search = new BookSearch(text, foldText('바다'));
    let done = false;
    await search.run(0, { onPage: () => search.stop(), onDone: () => (done = true), onError() {} });
    expect([read, search.searched, done]).toEqual([[0], 1, false]);
  });
});
