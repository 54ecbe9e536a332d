import { describe, expect, it } from 'vitest';
import { type BookRecord, type ShelfOrder, newBookRecord } from './library';
import { orderBooks } from './shelf-order';

const book = (title: string, fields: Partial<BookRecord> = {}): BookRecord => ({ ...newBookRecord(`/${title}.pdf`, 0), title, ...fields });

// In reading order: opened books last opened first, then the others newest first.
const books = [
  book('다 읽은 책', { lastOpenedAt: 90, finishedAt: 80, addedAt: 1, pageCount: 10, lastPage: 4 }),
  book('apple', { lastOpenedAt: 70, addedAt: 3, pageCount: 11, lastPage: 5 }),
  book('가나다', { lastOpenedAt: 60, addedAt: 2, pageCount: 100, lastPage: 0 }),
  book('Banana', { addedAt: 9 }),
  book('10장', { addedAt: 4 }),
];
const titles = (order: ShelfOrder) => orderBooks(books, order).map(({ title }) => title);

describe('orderBooks', () => {
  it.each<[ShelfOrder, string[]]>([
    ['reading', ['다 읽은 책', 'apple', '가나다', 'Banana', '10장']],
    // Korean collation: digits, then Hangul, then Latin without regard to case.
    ['title', ['10장', '가나다', '다 읽은 책', 'apple', 'Banana']],
    ['added', ['Banana', '10장', 'apple', '가나다', '다 읽은 책']],
    // Finished, half, just begun; the books never begun after them, in reading order.
    ['progress', ['다 읽은 책', 'apple', '가나다', 'Banana', '10장']],
  ])('%s', (order, expected) => {
    expect(titles(order)).toEqual(expected);
  });

  it('settles ties in reading order and leaves the given list alone', () => {
    const same = [book('b', { addedAt: 5 }), book('a', { addedAt: 5 }), book('c', { addedAt: 5 })];
    expect(orderBooks(same, 'added').map(({ title }) => title)).toEqual(['b', 'a', 'c']);
    expect(orderBooks(same, 'progress').map(({ title }) => title)).toEqual(['b', 'a', 'c']);
    expect(orderBooks(same, 'title')).not.toBe(same);
    expect(same.map(({ title }) => title)).toEqual(['b', 'a', 'c']);
  });
});
