// reader/page-overview.ts — "쪽 모아 보기": every spread of the open book as small page images in a
// grid over the reader, to find a place by its look and go there. Cells are plain boxes of the
// pages' shapes; only those near the grid's view get drawing surfaces and thumbnails.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';
import { cellPages, moveInGrid, overviewCells, type OverviewCell } from './overview-grid';
import type { RenderPage } from '../pdf';
import type { OpenedBook } from '../pdf';
import { clampSpread, pagesPerSpread, spreadOfPage, type SpreadModel } from './spread';
import { drawBitmap } from './surface';
import { ThumbnailCache, distanceFromRange } from './thumbnail-cache';

/** Height of a page image in the grid, in CSS pixels. */
const THUMBNAIL_HEIGHT = 150;
/** Room a cell takes around its pages (padding, gaps), in CSS pixels. */
const CELL_PADDING = 20;
/** Thumbnails kept: a few screens of a large window. */
const THUMBNAIL_CAPACITY = 160;
/** Cells this far beyond the view (a share of its height) get their thumbnails ahead of time. */
const NEAR_MARGIN = '100% 0px';

/** What the overview reads from the reader and asks of it. */
export interface OverviewReader {
  book(): OpenedBook | null;
  spreadModel(): SpreadModel;
  spread(): number;
  goToSpread(spread: number): void;
}

export interface PageOverviewOptions {
  /** The reader screen, holding the overview's markup and its control. */
  root: HTMLElement;
  keys: KeyOwner;
  reader: OverviewReader;
  renderThumbnail: RenderPage;
  /** Resolves once the reader's own page renderings are done. */
  readerIdle: () => Promise<void>;
}

/**
 * Open, a surface over the book that leaves the reader bar working: a press on the bar goes on to
 * its controls, which may open another surface over the grid.
 */
export class PageOverview implements Surface {
  readonly #reader: OverviewReader;
  readonly #keys: KeyOwner;
  readonly #overlay: HTMLElement;
  readonly #grid: HTMLElement;
  readonly #toggle: HTMLButtonElement;
  readonly #thumbnails: ThumbnailCache;
  readonly #near: IntersectionObserver;
  readonly #inView: IntersectionObserver;
  /** The model the cells were built for. */
  #model: SpreadModel | null = null;
  #layout: OverviewCell[] = [];
  #cells: HTMLElement[] = [];
  #pageBoxes = new Map<number, HTMLElement>();
  #nearCells = new Set<HTMLElement>();
  #cellsInView = new Set<HTMLElement>();
  #selected = 0;

  constructor({ root, keys, reader, renderThumbnail, readerIdle }: PageOverviewOptions) {
    this.#reader = reader;
    this.#keys = keys;
    this.#overlay = requireElement(root, '[data-page-overview]');
    this.#grid = requireElement(root, '[data-overview-grid]');
    this.#toggle = requireElement(root, '[data-overview-toggle]', 'button');
    this.#thumbnails = new ThumbnailCache({
      capacity: THUMBNAIL_CAPACITY,
      render: renderThumbnail,
      readerIdle,
      onReady: (page, bitmap) => this.#draw(page, bitmap),
    });
    this.#near = new IntersectionObserver((entries) => this.#track(entries, this.#nearCells), {
      root: this.#overlay,
      rootMargin: NEAR_MARGIN,
    });
    this.#inView = new IntersectionObserver((entries) => this.#track(entries, this.#cellsInView), { root: this.#overlay });

    this.#toggle.addEventListener('click', () => this.toggle());
    this.#grid.addEventListener('click', (event) => {
      const cell = (event.target as Element).closest<HTMLElement>('[data-spread]');
      if (cell) this.#choose(Number(cell.dataset.spread));
    });
    // The grid scrolls with the wheel; the reader screen under it must not turn or zoom the book.
    this.#overlay.addEventListener('wheel', (event) => {
      event.stopPropagation();
      if (event.ctrlKey || event.metaKey) event.preventDefault();
    });
  }

  contains(node: Node): boolean {
    return this.#overlay.contains(node);
  }

  isOpen(): boolean {
    return !this.#overlay.hidden;
  }

  toggle(): void {
    if (this.isOpen()) this.close();
    else this.open();
  }

  /** Shows the grid with the shown spread marked and in view; does nothing without a book. */
  open(): void {
    const book = this.#reader.book();
    if (!book || this.isOpen()) return;
    const model = this.#reader.spreadModel();
    if (model !== this.#model) this.#build(model, book);
    this.#thumbnails.setBook(book, Math.round(THUMBNAIL_HEIGHT * devicePixelRatio));
    const current = this.#markCurrent();
    this.#overlay.hidden = false;
    this.#toggle.setAttribute('aria-expanded', 'true');
    this.#keys.opened(this);
    this.#select(current, 'center');
  }

  /** Hides the grid; the focus, when it was in the grid, goes back to its control. */
  close(): void {
    if (!this.isOpen()) return;
    const hadFocus = this.#overlay.contains(document.activeElement);
    this.#overlay.hidden = true;
    this.#toggle.setAttribute('aria-expanded', 'false');
    this.#keys.closed(this);
    this.#thumbnails.want([]);
    for (const cell of this.#nearCells) this.#release(cell);
    this.#nearCells.clear();
    this.#cellsInView.clear();
    if (hadFocus) this.#toggle.focus();
  }

  /** Offers the control once a book is shown. */
  offer(): void {
    this.#toggle.hidden = false;
  }

  /** Closes the grid and forgets the book: its cells and thumbnails are released, the control hidden. */
  reset(): void {
    this.#toggle.hidden = true;
    this.close();
    this.#thumbnails.setBook(null, 0);
    this.#clearCells();
  }

  /**
   * The book was laid out anew: an open grid shows the new spreads, its thumbnails kept, with the
   * selection on the spread that now holds the selected page and the pages at the top of its view
   * where they were.
   */
  relayout(): void {
    const book = this.#reader.book();
    if (!this.isOpen() || !book) return;
    const selectedPage = cellPages(this.#layout[this.#selected])[0];
    const anchor = this.#topCell();
    const anchorPage = cellPages(this.#layout[Number(anchor.dataset.spread)])[0];
    const anchorOffset = anchor.getBoundingClientRect().top - this.#overlay.getBoundingClientRect().top;
    const hadFocus = this.#grid.contains(document.activeElement);
    for (const cell of this.#nearCells) this.#release(cell);
    this.#nearCells.clear();
    this.#cellsInView.clear();
    const model = this.#reader.spreadModel();
    this.#build(model, book);
    this.#markCurrent();
    const spreadOf = (page: number) => clampSpread(model, spreadOfPage(model, page));
    const anchorNow = this.#cells[spreadOf(anchorPage)];
    this.#overlay.scrollTop += anchorNow.getBoundingClientRect().top - this.#overlay.getBoundingClientRect().top - anchorOffset;
    this.#select(spreadOf(selectedPage), null, hadFocus);
  }

  #clearCells(): void {
    this.#model = null;
    this.#layout = [];
    this.#cells = [];
    this.#pageBoxes.clear();
    this.#near.disconnect();
    this.#inView.disconnect();
    this.#grid.replaceChildren();
  }

  #build(model: SpreadModel, book: OpenedBook): void {
    this.#clearCells();
    this.#model = model;
    this.#grid.dir = model.isRightToLeft ? 'rtl' : 'ltr';
    const widest = book.pageAspect * pagesPerSpread(model);
    this.#grid.style.setProperty('--overview-page-height', `${THUMBNAIL_HEIGHT}px`);
    this.#grid.style.setProperty('--overview-cell-width', `${Math.ceil(THUMBNAIL_HEIGHT * widest) + CELL_PADDING}px`);
    this.#layout = overviewCells(model);
    this.#cells = this.#layout.map((cell) => this.#buildCell(cell, book));
    this.#grid.replaceChildren(...this.#cells);
    for (const cell of this.#cells) {
      this.#near.observe(cell);
      this.#inView.observe(cell);
    }
  }

  #buildCell({ spread, places, label }: OverviewCell, book: OpenedBook): HTMLElement {
    const cell = document.createElement('div');
    cell.className = 'overview-cell';
    cell.dataset.spread = String(spread);
    cell.setAttribute('role', 'option');
    cell.setAttribute('aria-label', `${label}쪽`);
    cell.tabIndex = -1;
    const pages = document.createElement('div');
    pages.className = 'overview-places';
    const shown = places.find((page) => page >= 0)!;
    for (const page of places) {
      const box = document.createElement('div');
      box.className = 'overview-page';
      box.style.aspectRatio = String(book.pageShapes.aspectOf(page >= 0 ? page : shown));
      if (page >= 0) {
        box.dataset.overviewPage = String(page);
        this.#pageBoxes.set(page, box);
      } else {
        box.classList.add('is-empty');
      }
      pages.append(box);
    }
    const caption = document.createElement('span');
    caption.className = 'overview-label';
    caption.textContent = label;
    cell.append(pages, caption);
    return cell;
  }

  /** Keeps a set of cells up to date from an observer's report, then asks for their thumbnails. */
  #track(entries: IntersectionObserverEntry[], cells: Set<HTMLElement>): void {
    if (!this.isOpen()) return;
    for (const { target, isIntersecting } of entries) {
      const cell = target as HTMLElement;
      if (isIntersecting) {
        cells.add(cell);
        if (cells === this.#nearCells) this.#drawKept(cell);
      } else {
        cells.delete(cell);
        if (cells === this.#nearCells) this.#release(cell);
      }
    }
    this.#thumbnails.want(this.#wantedPages());
  }

  /** The pages of the cells in view, then those of the cells near it, nearest first. */
  #wantedPages(): number[] {
    const spreadOf = (cell: HTMLElement) => Number(cell.dataset.spread);
    const inView = [...this.#cellsInView].map(spreadOf).sort((a, b) => a - b);
    const low = inView[0] ?? this.#selected;
    const high = inView.at(-1) ?? this.#selected;
    const near = [...this.#nearCells]
      .map(spreadOf)
      .filter((spread) => !this.#cellsInView.has(this.#cells[spread]))
      .sort((a, b) => distanceFromRange(a, low, high) - distanceFromRange(b, low, high));
    return [...inView, ...near].flatMap((spread) => cellPages(this.#layout[spread]));
  }

  #drawKept(cell: HTMLElement): void {
    for (const box of cell.querySelectorAll<HTMLElement>('[data-overview-page]')) {
      const bitmap = this.#thumbnails.get(Number(box.dataset.overviewPage));
      if (bitmap) paint(box, bitmap);
    }
  }

  #draw(page: number, bitmap: ImageBitmap): void {
    const box = this.#pageBoxes.get(page);
    const cell = box?.closest<HTMLElement>('.overview-cell');
    if (box && cell && this.#nearCells.has(cell)) paint(box, bitmap);
  }

  /** Gives up the drawing surfaces of a cell that left the neighbourhood of the view. */
  #release(cell: HTMLElement): void {
    for (const canvas of cell.querySelectorAll('canvas')) {
      drawBitmap(canvas, null);
      canvas.remove();
    }
  }

  /** Goes to the spread that now shows the cell's first page, and closes the grid. */
  #choose(spread: number): void {
    const [page] = cellPages(this.#layout[spread]);
    this.close();
    const model = this.#reader.spreadModel();
    this.#reader.goToSpread(clampSpread(model, spreadOfPage(model, page)));
  }

  /** Marks the reader's spread as the current cell, and returns it. */
  #markCurrent(): number {
    const current = this.#reader.spread();
    for (const cell of this.#cells) cell.removeAttribute('aria-current');
    this.#cells[current]?.setAttribute('aria-current', 'true');
    return current;
  }

  /** The first cell whose bottom lies inside the grid's view. */
  #topCell(): HTMLElement {
    const top = this.#overlay.getBoundingClientRect().top;
    return this.#cells.find((cell) => cell.getBoundingClientRect().bottom > top) ?? this.#cells[0];
  }

  /**
   * Makes a cell the keyboard's: the one Tab comes back to, brought into view (`block`, or left
   * where it is with null) and focused unless `focus` is false.
   */
  #select(index: number, block: ScrollLogicalPosition | null, focus = true): void {
    const previous = this.#cells[this.#selected];
    previous?.setAttribute('tabindex', '-1');
    previous?.setAttribute('aria-selected', 'false');
    this.#selected = index;
    const cell = this.#cells[index];
    if (!cell) return;
    cell.tabIndex = 0;
    cell.setAttribute('aria-selected', 'true');
    if (block !== null) cell.scrollIntoView({ block });
    if (focus) cell.focus({ preventScroll: true });
  }

  /** Escape and O close the grid, Enter and Space go to the selected spread, the arrows, Home and End move. */
  onKey(event: KeyboardEvent): boolean {
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    const code = event.code;
    if (code === 'Escape' || code === 'KeyO') {
      this.close();
    } else if (code === 'Enter' || code === 'Space') {
      this.#choose(this.#selected);
    } else {
      const columns = getComputedStyle(this.#grid).gridTemplateColumns.split(' ').filter(Boolean).length;
      const target = moveInGrid(this.#selected, code, {
        columns: Math.max(1, columns),
        count: this.#cells.length,
        rightToLeft: this.#grid.dir === 'rtl',
      });
      if (target === null) return false;
      this.#select(target, 'nearest');
    }
    return true;
  }
}

/** Shows a thumbnail in a page box, which takes the page's true shape. */
function paint(box: HTMLElement, bitmap: ImageBitmap): void {
  let canvas = box.querySelector('canvas');
  if (!canvas) {
    canvas = document.createElement('canvas');
    box.append(canvas);
  }
  drawBitmap(canvas, bitmap);
  box.style.aspectRatio = `${bitmap.width} / ${bitmap.height}`;
}
