// reader/thumbnail-cache.ts — small images of the open book's pages for the page overview: made a few
// at a time for the pages the overview wants (those near its view), the most urgent first, each
// started only while the reader renders nothing, and kept up to a bound, the farthest from the view
// given up first.
import type { OpenedBook } from '../pdf';
import type { RenderPage } from '../pdf';

export interface ThumbnailCacheOptions {
  /** Bitmaps kept at most. */
  capacity: number;
  /**
   * Renderings under way at most (default 1). More than one lets the stages of a page picture
   * overlap: one page is read while another is drawn.
   */
  concurrency?: number;
  render: RenderPage;
  /** Resolves once the reader has no page rendering pending: its pages come first. */
  readerIdle: () => Promise<void>;
  /** A thumbnail of a wanted page is ready; the cache owns the bitmap: draw it, never close it. */
  onReady: (pageIndex: number, bitmap: ImageBitmap) => void;
}

/** How far a page lies from the wanted pages' range; 0 inside it. */
export function distanceFromRange(pageIndex: number, low: number, high: number): number {
  if (pageIndex < low) return low - pageIndex;
  if (pageIndex > high) return pageIndex - high;
  return 0;
}

export class ThumbnailCache {
  readonly #options: ThumbnailCacheOptions;
  readonly #bitmaps = new Map<number, ImageBitmap>();
  #book: OpenedBook | null = null;
  #height = 0;
  #generation = 0;
  /** Pages near the view, the most urgent first. */
  #wanted: number[] = [];
  readonly #inFlight = new Set<number>();
  #workers = 0;

  constructor(options: ThumbnailCacheOptions) {
    this.#options = options;
  }

  /** Starts over for another book (or none) at a pixel height; every bitmap kept is released. */
  setBook(book: OpenedBook | null, height: number): void {
    if (book === this.#book && height === this.#height) return;
    for (const bitmap of this.#bitmaps.values()) bitmap.close();
    this.#bitmaps.clear();
    this.#book = book;
    this.#height = height;
    this.#wanted = [];
    this.#inFlight.clear();
    this.#generation += 1;
  }

  /** The kept thumbnail of a page, if any; owned by the cache. */
  get(pageIndex: number): ImageBitmap | undefined {
    return this.#bitmaps.get(pageIndex);
  }

  /**
   * The pages to make, the most urgent first; pages asked for before and not any more are skipped,
   * and so are those beyond the capacity. Kept thumbnails beyond the capacity are released, the
   * farthest from these pages first.
   */
  want(pages: readonly number[]): void {
    this.#wanted = pages.slice(0, this.#options.capacity);
    this.#evict();
    while (this.#workers < (this.#options.concurrency ?? 1)) void this.#work();
  }

  /** Renders wanted pages one after another until none is missing or the book changes. */
  async #work(): Promise<void> {
    this.#workers += 1;
    try {
      for (;;) {
        const book = this.#book;
        const generation = this.#generation;
        if (!book) return;
        await this.#options.readerIdle();
        if (generation !== this.#generation) continue;
        // Chosen after the wait: the view may have moved meanwhile.
        const page = this.#wanted.find((wanted) => !this.#bitmaps.has(wanted) && !this.#inFlight.has(wanted));
        if (page === undefined) return;
        let bitmap: ImageBitmap;
        this.#inFlight.add(page);
        try {
          bitmap = await this.#options.render(book, page, this.#height);
        } catch (error) {
          console.warn(`${page + 1}쪽 작은 그림 실패`, error);
          this.#wanted = this.#wanted.filter((wanted) => wanted !== page);
          continue;
        } finally {
          if (generation === this.#generation) this.#inFlight.delete(page);
        }
        if (generation !== this.#generation) {
          bitmap.close();
          continue;
        }
        this.#bitmaps.set(page, bitmap);
        this.#evict();
        if (this.#bitmaps.get(page) === bitmap) this.#options.onReady(page, bitmap);
      }
    } finally {
      this.#workers -= 1;
    }
  }

  /** Releases the thumbnails farthest from the wanted pages until the capacity holds. */
  #evict(): void {
    if (this.#bitmaps.size <= this.#options.capacity) return;
    const low = Math.min(...this.#wanted);
    const high = Math.max(...this.#wanted);
    const byDistance = [...this.#bitmaps.keys()].sort(
      (a, b) => distanceFromRange(b, low, high) - distanceFromRange(a, low, high),
    );
    for (const page of byDistance.slice(0, this.#bitmaps.size - this.#options.capacity)) {
      this.#bitmaps.get(page)!.close();
      this.#bitmaps.delete(page);
    }
  }
}
