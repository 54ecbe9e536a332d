// reader/book-search.ts — finding words through a whole book: each page's text is read once, while
// no page is being drawn, and kept for the open book; a search goes page by page from the page it
// starts at to the end and then from the beginning, and knows its matches in book order.
import type { OpenedBook, ReadPageText } from '../pdf';
import type { FoldedText, TextRange } from './find-text';
import { PageText } from './page-text';

/** The text of the open book's pages, read as searches need them. */
export class BookText {
  readonly book: OpenedBook;
  readonly #read: ReadPageText;
  readonly #idle: () => Promise<void>;
  readonly #pages: Array<PageText | undefined>;
  /** Whether any page has text; unknown until every page has been read. */
  #hasText: boolean | undefined;

  /** `idle` resolves when no page is being drawn: reading text waits for it. */
  constructor(book: OpenedBook, read: ReadPageText, idle: () => Promise<void>) {
    this.book = book;
    this.#read = read;
    this.#idle = idle;
    this.#pages = new Array<PageText | undefined>(book.pageCount);
  }

  get pageCount(): number {
    return this.book.pageCount;
  }

  /** False once every page was read and none had anything to find. */
  hasText(): boolean | undefined {
    if (this.#hasText !== undefined) return this.#hasText;
    for (let index = 0; index < this.#pages.length; index += 1) if (this.#pages[index] === undefined) return undefined;
    this.#hasText = this.#pages.some((page) => page!.hasText());
    return this.#hasText;
  }

  /** The text of a page, read when first asked for. */
  async page(index: number): Promise<PageText> {
    const known = this.#pages[index];
    if (known) return known;
    await this.#idle();
    const page = this.#pages[index] ?? new PageText(await this.#read(this.book, index));
    this.#pages[index] = page;
    return page;
  }

  /** The page's text if it has been read. */
  known(index: number): PageText | undefined {
    return this.#pages[index];
  }
}

/** One match: its page and its place among that page's matches. */
export interface MatchPlace {
  page: number;
  index: number;
}

export interface SearchEvents {
  /** A page was searched; `matches` are its matches, maybe none. */
  onPage(page: number, matches: readonly TextRange[]): void;
  onDone(): void;
  onError(error: unknown): void;
}

/** A search of one query through a book, from one page onwards, wrapping round to it. */
export class BookSearch {
  readonly query: FoldedText;
  readonly #text: BookText;
  readonly #matches = new Map<number, readonly TextRange[]>();
  /** Pages with matches, in book order. */
  #pages: number[] = [];
  #searched = 0;
  #stopped = false;

  constructor(text: BookText, query: FoldedText) {
    this.#text = text;
    this.query = query;
  }

  /** Pages searched so far. */
  get searched(): number {
    return this.#searched;
  }

  get isDone(): boolean {
    return this.#searched === this.#text.pageCount;
  }

  /** Matches found so far. */
  get total(): number {
    let total = 0;
    for (const page of this.#pages) total += this.#matches.get(page)!.length;
    return total;
  }

  matchesOf(page: number): readonly TextRange[] {
    return this.#matches.get(page) ?? [];
  }

  /** Stops the search after the page it is reading. */
  stop(): void {
    this.#stopped = true;
  }

  /** Searches every page from `fromPage` on, then those before it. */
  async run(fromPage: number, events: SearchEvents): Promise<void> {
    const count = this.#text.pageCount;
    try {
      for (let step = 0; step < count && !this.#stopped; step += 1) {
        const page = (fromPage + step) % count;
        const text = await this.#text.page(page);
        if (this.#stopped) return;
        const matches = text.matches(this.query);
        if (matches.length > 0) this.#add(page, matches);
        this.#searched += 1;
        events.onPage(page, matches);
      }
    } catch (error) {
      if (!this.#stopped) events.onError(error);
      return;
    }
    if (!this.#stopped) events.onDone();
  }

  /** 1-based place of a match among all found so far, in book order. */
  ordinal({ page, index }: MatchPlace): number {
    let before = 0;
    for (const other of this.#pages) {
      if (other >= page) break;
      before += this.#matches.get(other)!.length;
    }
    return before + index + 1;
  }

  /**
   * The match after (`direction` 1) or before (−1) a place, or round the book from the other end
   * (`wrapped`). A place between matches is given as the page and the index a match there would have.
   */
  step(from: MatchPlace, direction: 1 | -1): { place: MatchPlace; wrapped: boolean } | null {
    if (this.#pages.length === 0) return null;
    const onPage = this.matchesOf(from.page);
    const index = from.index + direction;
    if (index >= 0 && index < onPage.length) return { place: { page: from.page, index }, wrapped: false };
    const page =
      direction > 0 ? this.#pages.find((other) => other > from.page) : [...this.#pages].reverse().find((other) => other < from.page);
    if (page !== undefined) return { place: this.#endOf(page, direction), wrapped: false };
    return { place: this.#endOf(direction > 0 ? this.#pages[0] : this.#pages.at(-1)!, direction), wrapped: true };
  }

  /** The first match of a page going forward, its last going back. */
  #endOf(page: number, direction: 1 | -1): MatchPlace {
    return { page, index: direction > 0 ? 0 : this.matchesOf(page).length - 1 };
  }

  #add(page: number, matches: readonly TextRange[]): void {
    this.#matches.set(page, matches);
    let at = this.#pages.length;
    while (at > 0 && this.#pages[at - 1] > page) at -= 1;
    this.#pages.splice(at, 0, page);
  }
}
