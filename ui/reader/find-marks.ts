// reader/find-marks.ts — the marks over the found words of the pages on show: a layer over each page
// surface, shaped as the bitmap it shows, holding a box for each match (the current one stronger) in
// fractions of the page, so that the marks scale and move with the page at any zoom.
import { requireElement } from '../dom';
import type { PageBox } from './page-text';
import { NO_PAGE } from './spread';

export type PageSide = 'left' | 'right';

/** The boxes to mark on a page: every match's, and the current match's. */
export interface PageMarks {
  boxes: readonly PageBox[];
  current: readonly PageBox[];
}

const percent = (share: number) => `${share * 100}%`;

export class FindMarks {
  readonly #sides: Record<PageSide, { surface: HTMLCanvasElement; layer: HTMLElement; page: number }>;
  readonly #marksOf: (page: number) => PageMarks;

  /** `sheet` holds the page surfaces and a marks layer for each (`data-find-marks`). */
  constructor(sheet: HTMLElement, marksOf: (page: number) => PageMarks) {
    const side = (name: PageSide) => ({
      surface: requireElement(sheet, `[data-page="${name}"]`, 'canvas'),
      layer: requireElement(sheet, `[data-find-marks="${name}"]`),
      page: NO_PAGE,
    });
    this.#sides = { left: side('left'), right: side('right') };
    this.#marksOf = marksOf;
  }

  /** The surface of a side now shows `page` (NO_PAGE for none). */
  pageShown(name: PageSide, page: number): void {
    this.#sides[name].page = page;
    this.#draw(name);
  }

  /** Draws both sides again, after the matches or the current one changed. */
  refresh(): void {
    this.#draw('left');
    this.#draw('right');
  }

  #draw(name: PageSide): void {
    const { surface, layer, page } = this.#sides[name];
    const marks = page === NO_PAGE || surface.width === 0 ? null : this.#marksOf(page);
    if (!marks || marks.boxes.length + marks.current.length === 0) {
      layer.hidden = true;
      layer.replaceChildren();
      return;
    }
    layer.style.aspectRatio = `${surface.width} / ${surface.height}`;
    const box = (place: PageBox, current: boolean) => {
      const mark = document.createElement('div');
      mark.className = current ? 'find-mark is-current' : 'find-mark';
      Object.assign(mark.style, { left: percent(place.left), top: percent(place.top), width: percent(place.width), height: percent(place.height) });
      return mark;
    };
    layer.replaceChildren(...marks.boxes.map((place) => box(place, false)), ...marks.current.map((place) => box(place, true)));
    layer.hidden = false;
  }
}
