// reader/page-cache.ts — the rendered pages around the reading position of the open book, rendered
// strictly one at a time in the order they were asked for.
import type { OpenedBook, RenderPage } from '../pdf';

/** A rendering that ends as a bitmap, or as null when there is no page to show. */
export type PageResult = Promise<ImageBitmap | null>;

const NO_PAGE: PageResult = Promise.resolve(null);

export class PageImageCache {
  readonly #capacity: number;
  readonly #renderPage: RenderPage;
  // Insertion order breaks ties in eviction; entries are never re-inserted.
  readonly #entries = new Map<number, PageResult>();
  #renderQueue: Promise<unknown> = Promise.resolve();
  #book: OpenedBook | null = null;
  #renderHeight = 0;
  #bookGeneration = 0;
  #focusPage = 0;

  constructor(capacity: number, renderPage: RenderPage) {
    this.#capacity = capacity;
    this.#renderPage = renderPage;
  }

  /** Starts over for another book, or empties the cache with null. */
  setBook(book: OpenedBook | null, renderHeight: number): void {
    for (const result of this.#entries.values()) releaseWhenDone(result);
    this.#entries.clear();
    this.#book = book;
    this.#renderHeight = renderHeight;
    this.#bookGeneration += 1;
    this.#focusPage = 0;
  }

  /** Moves the page around which entries stay cached, dropping those beyond the capacity. */
  setFocus(pageIndex: number): void {
    this.#focusPage = pageIndex;
    this.#evict(null);
  }

  /** The cached rendering of a page, started if needed. The cache owns the bitmap: draw it, never close it. */
  get(pageIndex: number): PageResult {
    if (!this.#hasPage(pageIndex)) return NO_PAGE;
    const cached = this.#entries.get(pageIndex);
    if (cached) return cached;
    const generation = this.#bookGeneration;
    const result: PageResult = this.#enqueue(
      pageIndex,
      this.#renderHeight,
      () => generation === this.#bookGeneration && this.#entries.get(pageIndex) === result,
    );
    this.#entries.set(pageIndex, result);
    this.#evict(pageIndex);
    return result;
  }

  /** A rendering at another height that is not stored; the caller owns the bitmap and must close it. */
  renderUncached(pageIndex: number, height: number): PageResult {
    if (!this.#hasPage(pageIndex)) return NO_PAGE;
    const generation = this.#bookGeneration;
    return this.#enqueue(pageIndex, height, () => generation === this.#bookGeneration);
  }

  /** Resolves once no rendering is pending, those asked for while it waits included. */
  async idle(): Promise<void> {
    let queue: Promise<unknown>;
    do {
      queue = this.#renderQueue;
      await queue;
    } while (queue !== this.#renderQueue);
  }

  #hasPage(pageIndex: number): boolean {
    return this.#book !== null && pageIndex >= 0 && pageIndex < this.#book.pageCount;
  }

  /** Renders after every earlier request has ended, if the request is still wanted when its turn comes. */
  #enqueue(pageIndex: number, height: number, isWanted: () => boolean): PageResult {
    const book = this.#book!;
    const result = this.#renderQueue.then(async () => {
      if (!isWanted()) return null;
      try {
        return await this.#renderPage(book, pageIndex, height);
      } catch (error) {
        console.warn(`${pageIndex + 1}쪽 그리기 실패`, error);
        return null;
      }
    });
    this.#renderQueue = result;
    return result;
  }

  /** Drops the entries farthest from the focus (the first inserted on a tie) down to the capacity. */
  #evict(protectedPage: number | null): void {
    while (this.#entries.size > this.#capacity) {
      let victim: number | null = null;
      let farthest = -1;
      for (const pageIndex of this.#entries.keys()) {
        const distance = Math.abs(pageIndex - this.#focusPage);
        if (pageIndex !== protectedPage && distance > farthest) {
          victim = pageIndex;
          farthest = distance;
        }
      }
      if (victim === null) return;
      releaseWhenDone(this.#entries.get(victim)!);
      this.#entries.delete(victim);
    }
  }
}

function releaseWhenDone(result: PageResult): void {
  void result.then((bitmap) => bitmap?.close());
}
