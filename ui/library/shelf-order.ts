// library/shelf-order.ts — the orders the shelf can be shown in. Every order starts from reading
// order, which also settles its ties.
import { type BookRecord, type ShelfOrder, readProgress } from './library';

const titles = new Intl.Collator('ko');

function descending(a: number, b: number): number {
  return b - a;
}

const COMPARE: Record<Exclude<ShelfOrder, 'reading'>, (a: BookRecord, b: BookRecord) => number> = {
  title: (a, b) => titles.compare(a.title, b.title),
  added: (a, b) => descending(a.addedAt, b.addedAt),
  // Books never begun come after every begun one, even one at its first page.
  progress: (a, b) => descending(readProgress(a) ?? -1, readProgress(b) ?? -1),
};

/** The books, given in reading order, in the chosen order; a new list. */
export function orderBooks(books: readonly BookRecord[], order: ShelfOrder): BookRecord[] {
  return order === 'reading' ? [...books] : [...books].sort(COMPARE[order]);
}
