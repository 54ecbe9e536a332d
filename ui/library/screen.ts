// The home screen: continue-reading for the book last read and a shelf with one card per book,
// brought up to date with the library store on every change and refreshed book by book as covers
// arrive. A render rebuilds only the pieces whose book changed; the rest are kept as they are.
// The cards stand in blocks of a few whole rows, each a grid of its own that the page lays out and
// paints only while it is near the window: a change to one card costs the layout of its block, not
// of the whole shelf. The cards of a block are built when it first comes near the window (the first
// blocks at once), so a shelf of thousands costs the page the cards of a few screens; every book's
// cover is still asked for in screen order. A block that comes into the window puts its books'
// covers ahead of the rest. Only the covers of the blocks near the window keep their images.
import { requireElement } from '../dom';
import type { CoverEntry } from './covers';
import { type BookRecord, pathKey, readProgress, statusLabel } from './library';
import './screen.css';

/** The part of the library store the screen reads. */
export interface ScreenLibrary {
  books(): BookRecord[];
  lastBook(): BookRecord | undefined;
  subscribe(listener: () => void): () => void;
}

/** The part of the cover cache the screen reads. */
export interface ScreenCovers {
  get(book: BookRecord): CoverEntry;
  /** Moves the covers of these books, come into the window, ahead of those still waiting. */
  prefer(paths: readonly string[]): void;
  /** Keeps the images of these books' covers, near the window, and lets the others go. */
  keepImagesOf(paths: readonly string[]): void;
}

/** What narrows and orders the shelf; without it the shelf shows every book in reading order. */
export interface ShelfChoice {
  /** The books to show, from all of them in reading order; `changed`: the library changed since the last call. */
  choose(books: readonly BookRecord[], changed: boolean): BookRecord[];
  /** The shelf shows `shownCount` of the library's `total` books. */
  shown(shownCount: number, total: number): void;
  isNarrowed(): boolean;
}

export interface LibraryScreenOptions {
  root: HTMLElement;
  store: ScreenLibrary;
  covers: ScreenCovers;
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
  shelf?: ShelfChoice;
}

/** One cover on screen with its status line. */
export interface CoverSlot {
  book: BookRecord;
  frame: HTMLElement;
  meta: HTMLElement;
}

/** Elements built for a book, with the record's values they show. */
interface Built<E> {
  readonly elements: E;
  readonly slot: CoverSlot;
  shown: BookRecord;
  /** Shows another record's values in the same elements, where the pieces allow it. */
  readonly restate?: (book: BookRecord) => void;
}

/** Whether two records have the same values: a piece built from one shows the other as well. */
export function sameRecord(a: BookRecord, b: BookRecord): boolean {
  const keys = Object.keys(a) as (keyof BookRecord)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/** Shape of a cover frame before the book's first page is known. */
export const DEFAULT_COVER_ASPECT = 0.72;
/** Frames keep between 1:2 and 2:1, so that no page shape can stretch a card beyond reach. */
const MIN_COVER_ASPECT = 0.5;
const MAX_COVER_ASPECT = 2;
/** Rows of cards in one block of the shelf. */
export const BLOCK_ROWS = 4;
/** Blocks whose cards are built with the first render: sixteen rows, more than a window shows. */
export const FIRST_BUILT_BLOCKS = 4;
/** A block's cards are built once it is within two window heights of the window (CSS margin). */
const BUILD_MARGIN = '200% 0px';
/** Height of a card below its cover (progress, title, status) and between rows, for blocks not built yet. */
const CARD_TEXT_HEIGHT = 70;
const ROW_GAP = 32;
/** As in screen.css: the narrowest a card's column gets and the gap between columns. */
const MIN_CARD_WIDTH = 148;
const COLUMN_GAP = 24;
/** Smallest progress shown for a book that was opened, so that it never looks unread. */
const MIN_PROGRESS_PERCENT = 2;
const SVG_NS = 'http://www.w3.org/2000/svg';
// User-timing entries for the web inspector and the benchmark: when each render started and how long
// the latest took, and when each cover image had loaded (detail: the book's path).
export const RENDER_MARK = 'library-render-start';
export const RENDER_MEASURE = 'library-render';
export const COVER_SHOWN_MARK = 'library-cover-shown';

/** The count beside the shelf's heading: of how many books it shows, when it does not show them all. */
export function shelfCount(shownCount: number, total: number, isNarrowed: boolean): string {
  if (!isNarrowed) return `${total}권`;
  return `${shownCount.toLocaleString('ko-KR')}권 / ${total.toLocaleString('ko-KR')}권`;
}

/** Width of the progress fill in percent of its track. */
export function progressPercent(book: BookRecord): number {
  const progress = readProgress(book);
  return progress === null ? 0 : Math.max(progress * 100, MIN_PROGRESS_PERCENT);
}

/** The first character of a title as the placeholder cover shows it: a whole code point. */
export function coverInitial(title: string): string {
  const first = title.codePointAt(0);
  return first === undefined ? '' : String.fromCodePoint(first);
}

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function button(className: string, onClick: (event: MouseEvent) => void, text?: string): HTMLButtonElement {
  const made = element('button', className, text);
  made.type = 'button';
  made.addEventListener('click', onClick);
  return made;
}

// A 16 × 16 cross of two strokes.
function crossIcon(): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  for (const d of ['M4 4 12 12', 'M12 4 4 12']) {
    const stroke = document.createElementNS(SVG_NS, 'path');
    stroke.setAttribute('d', d);
    svg.append(stroke);
  }
  return svg;
}

function progressBar(book: BookRecord): HTMLElement {
  const track = element('span', 'progress');
  track.setAttribute('aria-hidden', 'true');
  track.append(element('span', 'progress-fill'));
  showProgress(track, book);
  return track;
}

function showProgress(track: HTMLElement, book: BookRecord): void {
  (track.firstElementChild as HTMLElement).style.width = `${progressPercent(book)}%`;
}

function coverFrame(book: BookRecord): HTMLElement {
  const frame = element('span', 'cover');
  showAspect(frame, book);
  return frame;
}

function showAspect(frame: HTMLElement, book: BookRecord): void {
  const aspect = book.pageAspect ?? DEFAULT_COVER_ASPECT;
  frame.style.aspectRatio = String(Math.min(MAX_COVER_ASPECT, Math.max(MIN_COVER_ASPECT, aspect)));
}

/** Columns of the shelf in a grid this wide: as many as fit at the narrowest card width, at least one. */
export function shelfColumns(width: number): number {
  return Math.max(1, Math.floor((width + COLUMN_GAP) / (MIN_CARD_WIDTH + COLUMN_GAP)));
}

/**
 * Lets go of the picture an image taken off the page holds: without a source the image gives up its
 * decoded pixels now, not when the image itself is collected.
 */
function letImageGo(image: HTMLImageElement): void {
  image.removeAttribute('src');
}

/** A block of the shelf: a list item that only holds the grid of its cards. */
function shelfBlock(): HTMLLIElement {
  const block = element('li', 'shelf-block');
  block.setAttribute('role', 'none');
  const cards = element('ul', 'shelf-cards');
  cards.setAttribute('role', 'none');
  block.append(cards);
  return block;
}

/** Makes `wanted` the parent's children in that order, moving and removing as few as it can. */
export function placeChildren(parent: Element, wanted: readonly Element[]): void {
  const keep = new Set(wanted);
  let cursor = parent.firstElementChild;
  for (const child of wanted) {
    while (cursor !== null && !keep.has(cursor)) {
      const stale = cursor;
      cursor = cursor.nextElementSibling;
      stale.remove();
    }
    if (child === cursor) cursor = cursor.nextElementSibling;
    else parent.insertBefore(child, cursor);
  }
  while (cursor !== null) {
    const stale = cursor;
    cursor = cursor.nextElementSibling;
    stale.remove();
  }
}

export class LibraryScreen {
  readonly #root: HTMLElement;
  readonly #store: ScreenLibrary;
  readonly #covers: ScreenCovers;
  readonly #onOpen: (path: string) => void;
  readonly #onRemove: (path: string) => void;
  readonly #choice: ShelfChoice | undefined;
  readonly #scroller: HTMLElement;
  readonly #continue: HTMLElement;
  readonly #shelf: HTMLElement;
  readonly #grid: HTMLElement;
  readonly #count: HTMLElement;
  readonly #empty: HTMLElement;
  // Set by every store change; a hidden screen catches up on the next show.
  #dirty = true;
  // pathKey → the covers of that book on screen now (its card and, for the last book, continue-reading).
  readonly #slots = new Map<string, CoverSlot[]>();
  // pathKey → the book's card as the last render left it.
  #cards = new Map<string, Built<HTMLLIElement>>();
  // Books of the last render, in shelf order; block → its books.
  #books: BookRecord[] = [];
  readonly #blockBooks = new WeakMap<Element, BookRecord[]>();
  // Blocks whose cards are built: the first ones, those near the window and one that holds a focused card.
  readonly #builtBlocks = new WeakSet<Element>();
  // Blocks within the build margin of the window, as the observer last said while the screen showed;
  // undefined until it first says, when every cover keeps its image.
  #nearBlocks: Set<Element> | undefined;
  #gridWidth = 0;
  readonly #nearWindow: IntersectionObserver;
  readonly #inWindow: IntersectionObserver;
  #continued: Built<HTMLElement[]> | undefined;
  // Columns of the shelf as last seen, unknown until the first render with the shelf shown.
  #columns: number | undefined;

  constructor({ root, store, covers, onOpen, onRemove, shelf }: LibraryScreenOptions) {
    this.#root = root;
    this.#store = store;
    this.#covers = covers;
    this.#onOpen = onOpen;
    this.#onRemove = onRemove;
    this.#choice = shelf;
    this.#continue = requireElement(root, '[data-continue]');
    this.#shelf = requireElement(root, '[data-shelf]');
    this.#grid = requireElement(root, '[data-book-grid]');
    this.#count = requireElement(root, '[data-book-count]');
    this.#empty = requireElement(root, '[data-empty]');
    new ResizeObserver((entries) => {
      const width = entries.at(-1)?.contentRect.width ?? 0;
      // A hidden shelf has no width: it keeps its blocks until it is shown again.
      if (width > 0) this.#gridWidth = width;
      if (width > 0 && shelfColumns(width) !== this.#columns) {
        this.#columns = shelfColumns(width);
        this.#placeCards();
      }
    }).observe(this.#grid);
    const scroller = requireElement(root, '.library-main');
    this.#scroller = scroller;
    this.#nearWindow = new IntersectionObserver(
      (entries) => {
        // A hidden screen is near nothing: it keeps what it had until it shows again.
        if (this.#root.hidden) return;
        this.#nearBlocks ??= new Set();
        for (const { target, isIntersecting } of entries) {
          if (isIntersecting) {
            this.#nearBlocks.add(target);
            this.#buildBlock(target as HTMLLIElement);
          } else {
            this.#nearBlocks.delete(target);
            this.#takeDown(target as HTMLLIElement);
          }
        }
        this.#keepNearImages();
      },
      { root: scroller, rootMargin: BUILD_MARGIN },
    );
    // Tab moves on from the last card built: the blocks beside a focused card are built before it gets there.
    this.#grid.addEventListener('focusin', ({ target }) => {
      const block = (target as Element).closest('.shelf-block');
      for (const beside of [block?.previousElementSibling, block?.nextElementSibling]) {
        if (beside instanceof HTMLLIElement) this.#buildBlock(beside);
      }
    });
    this.#inWindow = new IntersectionObserver((entries) => {
      const shown = entries.filter((entry) => entry.isIntersecting);
      const paths = shown.flatMap(({ target }) => (this.#blockBooks.get(target) ?? []).map((book) => book.path));
      if (paths.length > 0) this.#covers.prefer(paths);
    });
    store.subscribe(() => {
      this.#dirty = true;
      if (!this.#root.hidden) this.render();
    });
  }

  show(): void {
    this.#root.hidden = false;
    if (this.#dirty) this.render();
  }

  hide(): void {
    this.#root.hidden = true;
  }

  /**
   * Shows the shelf as the choice now narrows and orders it, from its start, whose covers go ahead of
   * those still waiting.
   */
  showChoice(): void {
    if (this.#scroller.scrollTop !== 0) this.#scroller.scrollTop = 0;
    this.render();
    const firstTwoBlocks = (this.#columns ?? 1) * BLOCK_ROWS * 2;
    this.#covers.prefer(this.#books.slice(0, firstTwoBlocks).map((book) => book.path));
  }

  render(): void {
    performance.clearMeasures(RENDER_MEASURE);
    const start = performance.mark(RENDER_MARK);
    const changed = this.#dirty;
    this.#dirty = false;
    this.#slots.clear();
    const all = this.#store.books();
    const books = this.#choice?.choose(all, changed) ?? all;
    const lastBook = this.#store.lastBook();
    this.#empty.hidden = all.length > 0;
    this.#shelf.hidden = all.length === 0;
    this.#count.textContent = shelfCount(books.length, all.length, this.#choice?.isNarrowed() ?? false);
    this.#choice?.shown(books.length, all.length);
    // Continue-reading first, so that its cover is asked for before the shelf's.
    this.#continued = lastBook && this.#reuse(this.#continued, lastBook, (book) => this.#continuePieces(book));
    if (this.#continued === undefined) this.#continue.replaceChildren();
    else if (this.#continue.firstElementChild !== this.#continued.elements[0]) {
      this.#continue.replaceChildren(...this.#continued.elements);
    }
    this.#continue.hidden = lastBook === undefined;
    // Cards already built are brought up to date; the blocks build the others.
    const cards = new Map<string, Built<HTMLLIElement>>();
    for (const book of books) {
      const key = pathKey(book.path);
      const built = this.#cards.get(key);
      if (built !== undefined) cards.set(key, this.#reuse(built, book, (made) => this.#card(made)));
    }
    this.#cards = cards;
    this.#books = books;
    // The first time the shelf shows, its width is asked once; the observer follows every change.
    if (this.#columns === undefined && books.length > 0) this.#columns = shelfColumns(this.#grid.clientWidth);
    this.#placeCards();
    performance.measure(RENDER_MEASURE, start.name);
  }

  /**
   * Puts the cards in blocks of `BLOCK_ROWS` whole rows, in shelf order. Blocks are kept by their
   * place, so a book added or removed moves one card from each block after it to its neighbour.
   */
  #placeCards(): void {
    const columns = this.#columns ?? 1;
    const perBlock = columns * BLOCK_ROWS;
    if (this.#grid.style.getPropertyValue('--shelf-columns') !== String(columns)) {
      this.#grid.style.setProperty('--shelf-columns', String(columns));
    }
    const blocks = [...this.#grid.children] as HTMLLIElement[];
    const wanted: HTMLLIElement[] = [];
    for (let first = 0; first < this.#books.length; first += perBlock) {
      let block = blocks[wanted.length];
      if (block === undefined) {
        block = shelfBlock();
        this.#nearWindow.observe(block);
        this.#inWindow.observe(block);
      }
      if (wanted.length < FIRST_BUILT_BLOCKS) this.#builtBlocks.add(block);
      this.#blockBooks.set(block, this.#books.slice(first, first + perBlock));
      this.#showBlock(block);
      wanted.push(block);
    }
    for (const stale of blocks.slice(wanted.length)) {
      this.#nearWindow.unobserve(stale);
      this.#inWindow.unobserve(stale);
      this.#nearBlocks?.delete(stale);
    }
    placeChildren(this.#grid, wanted);
    this.#keepNearImages();
  }

  /** The books of the blocks near the window and the continue-reading book keep their cover images. */
  #keepNearImages(): void {
    if (this.#nearBlocks === undefined) return;
    const near = [...this.#nearBlocks].flatMap((block) => (this.#blockBooks.get(block) ?? []).map((book) => book.path));
    const last = this.#continued?.slot.book.path;
    this.#covers.keepImagesOf(last === undefined ? near : [last, ...near]);
  }

  #buildBlock(block: HTMLLIElement): void {
    if (this.#builtBlocks.has(block) || !this.#blockBooks.has(block)) return;
    this.#builtBlocks.add(block);
    this.#showBlock(block);
  }

  /**
   * Takes the cards out of a block that went far from the window, so that a long shelf looked through
   * holds the cards of a few screens; the block keeps its height and is built again when it comes
   * near. The first blocks stay, as does a block that holds the focus.
   */
  #takeDown(block: HTMLLIElement): void {
    if (!this.#builtBlocks.has(block) || block.contains(block.ownerDocument.activeElement)) return;
    if ([...this.#grid.children].indexOf(block) < FIRST_BUILT_BLOCKS) return;
    const height = block.getBoundingClientRect().height;
    this.#builtBlocks.delete(block);
    for (const book of this.#blockBooks.get(block) ?? []) {
      const key = pathKey(book.path);
      this.#cards.delete(key);
      const slots = this.#slots.get(key)?.filter(({ frame }) => !block.contains(frame));
      if (slots?.length) this.#slots.set(key, slots);
      else this.#slots.delete(key);
    }
    for (const image of block.querySelectorAll('img')) letImageGo(image);
    placeChildren(block.firstElementChild!, []);
    block.style.minHeight = `${height}px`;
  }

  /** Puts the block's cards in it, built where needed; a block not built yet only takes their room. */
  #showBlock(block: HTMLLIElement): void {
    const books = this.#blockBooks.get(block) ?? [];
    if (!this.#builtBlocks.has(block)) {
      // Their covers are asked for all the same, so that they come in while the shelf scrolls.
      for (const book of books) this.#covers.get(book);
      placeChildren(block.firstElementChild!, []);
      block.style.minHeight = `${this.#estimatedHeight(books.length)}px`;
      return;
    }
    const cards = books.map((book) => {
      const key = pathKey(book.path);
      let built = this.#cards.get(key);
      if (built === undefined) {
        built = this.#reuse(undefined, book, (made) => this.#card(made));
        this.#cards.set(key, built);
      }
      return built.elements;
    });
    placeChildren(block.firstElementChild!, cards);
    if (block.style.minHeight !== '') block.style.minHeight = '';
  }

  /** The height of a block of that many cards, with covers of the usual shape. */
  #estimatedHeight(cardCount: number): number {
    const columns = this.#columns ?? 1;
    const cardWidth = Math.max(MIN_CARD_WIDTH, (this.#gridWidth - (columns - 1) * COLUMN_GAP) / columns);
    const rows = Math.ceil(cardCount / columns);
    return rows * (cardWidth / DEFAULT_COVER_ASPECT + CARD_TEXT_HEIGHT + ROW_GAP) - ROW_GAP;
  }

  /** Shows the book's current cover and status wherever the book is on screen. */
  updateCover(path: string): void {
    for (const slot of this.#slots.get(pathKey(path)) ?? []) this.#refresh(slot);
  }

  /**
   * The pieces built for the book before, brought up to its record's values, or new ones; either way
   * its slot is registered and refreshed.
   */
  #reuse<E>(built: Built<E> | undefined, book: BookRecord, build: (book: BookRecord) => Built<E>): Built<E> {
    let kept = built;
    if (kept !== undefined && !sameRecord(kept.shown, book)) {
      if (kept.restate === undefined) kept = undefined;
      else {
        kept.restate(book);
        kept.shown = { ...book };
      }
    }
    kept ??= build(book);
    kept.slot.book = book;
    this.#register(kept.slot);
    return kept;
  }

  #continuePieces(book: BookRecord): Built<HTMLElement[]> {
    const open = () => this.#onOpen(book.path);
    const frame = coverFrame(book);
    const cover = button('continue-cover', open);
    cover.setAttribute('aria-label', `${book.title} 이어 읽기`);
    cover.append(frame);

    const meta = element('p', 'continue-meta');
    const body = element('div', 'continue-body');
    body.append(
      element('p', 'continue-eyebrow', '이어 읽기'),
      element('h2', 'continue-title', book.title),
      progressBar(book),
      meta,
      button('button button-primary continue-action', open, '이어 읽기'),
    );
    return { elements: [cover, body], slot: { book, frame, meta }, shown: { ...book } };
  }

  #card(book: BookRecord): Built<HTMLLIElement> {
    const slot: CoverSlot = { book, frame: coverFrame(book), meta: element('span', 'book-meta') };
    const progress = progressBar(book);
    const title = element('span', 'book-title');
    const open = button('book-open', () => this.#onOpen(slot.book.path));
    open.append(slot.frame, progress, title, slot.meta);

    const remove = button('book-remove', (event) => {
      event.stopPropagation();
      this.#onRemove(slot.book.path);
    });
    remove.title = '서재에서 빼기 (파일은 지우지 않아요)';
    remove.append(crossIcon());

    const card = element('li', 'book-card');
    card.append(open, remove);
    // A changed book keeps its card: a card taken out of the grid and another put in its place makes
    // the page lay out every card of the shelf again.
    const restate = (changed: BookRecord) => {
      open.title = changed.path;
      showAspect(slot.frame, changed);
      showProgress(progress, changed);
      if (title.textContent !== changed.title) title.textContent = changed.title;
      remove.setAttribute('aria-label', `${changed.title} 서재에서 빼기`);
    };
    restate(book);
    return { elements: card, slot, shown: { ...book }, restate };
  }

  #register(slot: CoverSlot): void {
    const key = pathKey(slot.book.path);
    const slots = this.#slots.get(key);
    if (slots) slots.push(slot);
    else this.#slots.set(key, [slot]);
    this.#refresh(slot);
  }

  // Changes only what differs, so that refreshing a slot that is up to date touches nothing.
  #refresh({ book, frame, meta }: CoverSlot): void {
    const entry = this.#covers.get(book);
    if (frame.dataset.state !== entry.status) frame.dataset.state = entry.status;
    const label = statusLabel(book, entry.status === 'missing');
    if (meta.textContent !== label) meta.textContent = label;
    const shown = frame.firstElementChild;
    if (entry.status === 'ready' && entry.url !== undefined) {
      const image = shown instanceof HTMLImageElement ? shown : this.#coverImage(book.path);
      if (image.getAttribute('src') !== entry.url) image.src = entry.url;
      if (shown !== image || frame.childNodes.length > 1) frame.replaceChildren(image);
    } else {
      const initial = coverInitial(book.title);
      const isPlaceholder = shown?.className === 'cover-initial' && frame.childNodes.length === 1;
      if (shown instanceof HTMLImageElement) letImageGo(shown);
      if (!isPlaceholder || shown.textContent !== initial) frame.replaceChildren(element('span', 'cover-initial', initial));
    }
  }

  #coverImage(path: string): HTMLImageElement {
    const image = element('img', 'cover-image');
    image.alt = '';
    image.decoding = 'async';
    image.addEventListener('load', () => performance.mark(COVER_SHOWN_MARK, { detail: path }));
    return image;
  }
}
