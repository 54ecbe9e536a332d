// pdf/page-shapes.ts — the shapes of an open book's pages, learnt as PDF.js draws them.
import type { PageBox } from './page-size';

/** Width ÷ height of each page as displayed; a page not yet measured has the first page's shape. */
export class PageShapes {
  readonly #first: number;
  readonly #measured = new Map<number, number>();

  constructor(firstPageAspect: number) {
    this.#first = firstPageAspect;
  }

  /** Notes a page's size at scale 1 (after its own rotation); a size without a shape is ignored. */
  measure(pageIndex: number, box: PageBox): void {
    const aspect = box.width / box.height;
    if (Number.isFinite(aspect) && aspect > 0) this.#measured.set(pageIndex, aspect);
  }

  aspectOf(pageIndex: number): number {
    return this.#measured.get(pageIndex) ?? this.#first;
  }
}
