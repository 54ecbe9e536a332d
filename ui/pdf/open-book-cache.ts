// pdf/open-book-cache.ts — the three most recently read books stay open, so going back into one
// does not parse it anew.
import { pathKey } from '../library/library';
import type { OpenedBook } from './pdfjs';

const CAPACITY = 3;

export type OpenPdf = (path: string) => Promise<OpenedBook>;
export type ClosePdf = (book: OpenedBook) => Promise<void>;

export class OpenBookCache {
  readonly #openPdf: OpenPdf;
  readonly #closePdf: ClosePdf;
  // Openings by pathKey, least recently used first; pending or finished, each is shared by all callers.
  readonly #openings = new Map<string, Promise<OpenedBook>>();

  constructor(openPdf: OpenPdf, closePdf: ClosePdf) {
    this.#openPdf = openPdf;
    this.#closePdf = closePdf;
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
      if (this.#openings.size <= CAPACITY) break;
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
