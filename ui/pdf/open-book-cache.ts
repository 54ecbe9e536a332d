// pdf/open-book-cache.ts — the most recently read books stay open, up to a count, so going back
// into one does not parse it anew; a book that leaves is closed.
import { pathKey } from '../library/library';
import type { OpenedBook } from './pdfjs';

export type OpenPdf = (path: string) => Promise<OpenedBook>;
export type ClosePdf = (book: OpenedBook) => Promise<void>;

export class OpenBookCache {
  readonly #openPdf: OpenPdf;
  readonly #closePdf: ClosePdf;
  readonly #capacity: number;
  // Openings by pathKey, least recently used first; pending or finished, each is shared by all callers.
  readonly #openings = new Map<string, Promise<OpenedBook>>();

  /** Keeps at most `capacity` books open, the least recently opened closed first. */
  constructor(openPdf: OpenPdf, closePdf: ClosePdf, capacity: number) {
    this.#openPdf = openPdf;
    this.#closePdf = closePdf;
    this.#capacity = capacity;
  }

  open(path: string): Promise<OpenedBook> {
    const key = pathKey(path);
    const cached = this.#openings.get(key);
    if (cached) {
      this.#openings.delete(key);
      this.#openings.set(key, cached);
      return cached;
    }
    const opening = this.#openPdf(path);
    this.#openings.set(key, opening);
    opening.then(
      // A book whose file failed to read is of no further use: the next open starts afresh.
      (book) => book.readFailure.whenFailed(() => this.#drop(key, opening)),
      () => {
        if (this.#openings.get(key) === opening) this.#openings.delete(key);
      },
    );
    for (const [oldKey, old] of this.#openings) {
      if (this.#openings.size <= this.#capacity) break;
      this.#drop(oldKey, old);
    }
    return opening;
  }

  forget(path: string): void {
    const key = pathKey(path);
    const opening = this.#openings.get(key);
    if (opening) this.#drop(key, opening);
  }

  /** Removes the entry if it still holds this opening, and closes the book once it is open. */
  #drop(key: string, opening: Promise<OpenedBook>): void {
    if (this.#openings.get(key) !== opening) return;
    this.#openings.delete(key);
    opening.then(
      (book) => this.#closePdf(book).catch(() => {}),
      () => {},
    );
  }
}
