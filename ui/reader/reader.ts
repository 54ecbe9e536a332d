// reader/reader.ts — the reading screen: one book shown as an open book, spread by spread, with its
// reading position and finish kept in the library.
import type { TouchpadPinch } from '../bridge';
import { errorText, requireElement } from '../dom';
import type { KeyOwner } from '../key-owner';
import type { LibraryStore } from '../library/store';
import { Contents } from './contents';
import { FindInBook } from './find-in-book';
import { GoToPage } from './go-to-page';
import { installReaderInput } from './input';
import { PageImageCache } from './page-cache';
import { PageOverview } from './page-overview';
import { PageTurn, turningSide } from './page-turn';
import { findWidePages, readContents, type OpenedBook, type ReadPageText, type RenderPage } from '../pdf';
import {
  NO_PAGE,
  clampSpread,
  firstPageOfSpread,
  isWideSpread,
  spreadCount,
  spreadLabel,
  spreadOfPage,
  spreadPages,
  spreadRects,
  togglePairingBreak,
  type Rect,
  type SpreadModel,
  type SpreadShape,
} from './spread';
import { ViewMenu } from './view-menu';
import { drawStandIn, standInFor } from './stand-in';
import { drawBitmap } from './surface';
import { Zoom } from './zoom';

const PAGE_CACHE_CAPACITY = 16;
const MIN_RENDER_HEIGHT = 1000;
const MAX_RENDER_HEIGHT = 2400;
const TURN_SECONDS = 0.45;
/** A turn with more steps queued behind it runs this many times faster. */
const QUEUED_TURN_SPEEDUP = 3;
const PREFETCH_ORDER = [1, -1, 2, -2];

const APP_TITLE = '책펼침';
const OPENING_MESSAGE = '책을 여는 중…';
const OPEN_FAILED_MESSAGE = 'PDF를 열 수 없어요.';
/** The cover toggle's tooltip, naming the side the cover stands on. */
const coverToggleTooltip = (side: string) => `표지를 ${side}에 혼자 둘지 정해요 — 좌우 쪽이 어긋나 보이면 눌러 보세요`;
/** The layout of no book: nothing to show. */
const NO_BOOK_MODEL: SpreadModel = { pageCount: 0, isSinglePage: false, isCoverSingle: true };
const MAC_HINT =
  '클릭 · ←/→ · 스와이프: 넘기기    O: 쪽 모아 보기    G: 쪽 번호로 가기    T: 차례    ⌘ +/− · 핀치: 확대 (확대 중 드래그로 이동, ⌘0: 원래대로)    Home/End: 처음/끝    ⌃⌘F: 전체 화면';
const OTHER_HINT =
  '클릭 · ←/→ · 휠: 넘기기    O: 쪽 모아 보기    G: 쪽 번호로 가기    T: 차례    Ctrl +/− · Ctrl+휠: 확대 (확대 중 드래그로 이동, Ctrl+0: 원래대로)    Home/End: 처음/끝    F11: 전체 화면';

/** The help line under the book, in the modifier names of the user's platform. */
export function hintText(userAgent: string): string {
  return /Mac|iPhone|iPad/.test(userAgent) ? MAC_HINT : OTHER_HINT;
}

/** Pages are rendered once at the screen's full height in device pixels, within 1000 … 2400. */
export function baseRenderHeightFor(screenHeight: number, devicePixelRatio: number): number {
  const height = Math.round(screenHeight * devicePixelRatio);
  return Math.min(MAX_RENDER_HEIGHT, Math.max(MIN_RENDER_HEIGHT, height));
}

/** The window operations the reader uses (the shell's, through the bridge). */
export interface ReaderWindow {
  setTitle(title: string): Promise<void>;
  isFullscreen(): Promise<boolean>;
  setFullscreen(fullscreen: boolean): Promise<void>;
}

/** Zoom and pan of the shown book (zoom.ts), as the reader and its input call them. */
export interface ReaderZoom {
  isZoomed(): boolean;
  /** Back to zoom 1; runs when a book opens and when the reader closes. */
  resetZoom(): void;
  /** Re-clamps the pan after the sheet was laid out anew. */
  relayout(): void;
  /** After a jump has been drawn or a run of turns has landed. */
  afterSpreadShown(): void;
  /** A key pressed with Ctrl or Cmd; true when it was a zoom key and is used up. */
  handleKey(event: KeyboardEvent): boolean;
  /** A wheel event with Ctrl or Cmd (a pinch included), its delta unit in pixels. */
  handleWheel(event: WheelEvent, unit: number): void;
  /** A touchpad pinch the shell handed over: the zoom follows the fingers about the pointer. */
  handlePinch(pinch: TouchpadPinch): void;
  /** Pan drag on the book area: started by a press while zoomed. */
  isPanning(): boolean;
  startPan(event: PointerEvent): void;
  movePan(event: PointerEvent): void;
  endPan(): void;
}

export interface ReaderOptions {
  /** The reader screen (`data-view="reader"`). */
  root: HTMLElement;
  store: Pick<LibraryStore, 'find' | 'markOpened' | 'update'>;
  /** Opens a book by path (the open-book cache's `open`). */
  openBook: (path: string) => Promise<OpenedBook>;
  onBack: () => void;
  renderPage: RenderPage;
  /** Renders the page overview's small page images. */
  renderThumbnail: RenderPage;
  /** Reads a page's text for finding words in the book. */
  readPageText: ReadPageText;
  window: ReaderWindow;
  /** Gives the keys and presses to the surface open over the book, or to the book. */
  keys: KeyOwner;
}

export class ReaderView {
  readonly #root: HTMLElement;
  readonly #store: ReaderOptions['store'];
  readonly #openBook: ReaderOptions['openBook'];
  readonly #window: ReaderWindow;
  readonly #title: HTMLElement;
  readonly #pageLabel: HTMLElement;
  readonly #coverToggle: HTMLButtonElement;
  readonly #viewMenu: ViewMenu;
  readonly #goToPage: GoToPage;
  readonly #contents: Contents;
  readonly #find: FindInBook;
  readonly #bookArea: HTMLElement;
  readonly #sheet: HTMLElement;
  readonly #leftPage: HTMLCanvasElement;
  readonly #rightPage: HTMLCanvasElement;
  /** Under each page surface: what stands in for a page a jump named until the page is drawn. */
  readonly #leftStandIn: HTMLCanvasElement;
  readonly #rightStandIn: HTMLCanvasElement;
  readonly #flipper: HTMLElement;
  readonly #message: HTMLElement;
  readonly #slider: HTMLInputElement;
  readonly #pages: PageImageCache;
  readonly #pageTurn: PageTurn;
  readonly #overview: PageOverview;
  readonly #keys: KeyOwner;
  readonly zoom: ReaderZoom;

  #book: OpenedBook | null = null;
  /** The path the shown book was opened with; its record in the store is looked up by it. */
  #path = '';
  #active = false;
  #spread = 0;
  /** The shown book's layout; replaced, never changed, so that its spread table is built once. */
  #model: SpreadModel = NO_BOOK_MODEL;
  #turning = false;
  #pendingSteps = 0;
  #navToken = 0;
  #baseRenderHeight = MIN_RENDER_HEIGHT;
  #sheetRect: Rect = { left: 0, top: 0, width: 0, height: 0 };

  constructor({ root, store, openBook, onBack, renderPage, renderThumbnail, readPageText, window, keys }: ReaderOptions) {
    this.#root = root;
    this.#keys = keys;
    this.#store = store;
    this.#openBook = openBook;
    this.#window = window;
    const back = requireElement(root, '[data-back]', 'button');
    this.#title = requireElement(root, '[data-reader-title]');
    this.#pageLabel = requireElement(root, '[data-page-label]');
    this.#coverToggle = requireElement(root, '[data-cover-toggle]', 'button');
    this.#bookArea = requireElement(root, '[data-book-area]');
    this.#sheet = requireElement(root, '[data-sheet]');
    this.#leftPage = requireElement(root, '[data-page="left"]', 'canvas');
    this.#rightPage = requireElement(root, '[data-page="right"]', 'canvas');
    this.#leftStandIn = requireElement(root, '[data-stand-in="left"]', 'canvas');
    this.#rightStandIn = requireElement(root, '[data-stand-in="right"]', 'canvas');
    this.#flipper = requireElement(root, '[data-flipper]');
    this.#message = requireElement(root, '[data-reader-message]');
    const hint = requireElement(root, '[data-reader-hint]');
    this.#slider = requireElement(root, '[data-page-slider]', 'slider');

    hint.textContent = hintText(navigator.userAgent);
    this.#pages = new PageImageCache(PAGE_CACHE_CAPACITY, renderPage);
    this.#pageTurn = new PageTurn({ sheet: this.#sheet, navToken: () => this.#navToken });
    this.zoom = new Zoom({
      root,
      pages: this.#pages,
      reader: {
        hasBook: () => this.#book !== null,
        isTurning: () => this.#turning,
        navToken: () => this.#navToken,
        spread: () => this.#spread,
        spreadModel: () => this.spreadModel(),
        sheetRect: () => this.#sheetRect,
        baseRenderHeight: () => this.#baseRenderHeight,
      },
    });
    back.addEventListener('click', () => onBack());
    this.#coverToggle.addEventListener('click', () => this.#toggleCoverSingle());
    this.#viewMenu = new ViewMenu(root, keys, {
      togglePairingBreak: () => this.#togglePairingBreak(),
      toggleRightToLeft: () => this.#toggleRightToLeft(),
    });
    const goToPage = (page: number) => void this.goToSpread(spreadOfPage(this.#model, page));
    this.#goToPage = new GoToPage(root, keys, {
      pageCount: () => this.#book?.pageCount ?? 0,
      shownPage: () => firstPageOfSpread(this.#model, this.#spread),
      goToPage,
    });
    this.#contents = new Contents(root, keys, {
      // The shown spread's last page: a chapter that starts on its right page is the one being read.
      shownPage: () => {
        const { left, right } = spreadPages(this.#model, this.#spread);
        return Math.max(left, right);
      },
      goToPage,
    });
    this.#find = new FindInBook({
      root,
      keys,
      readPageText,
      readerIdle: () => this.#pages.idle(),
      actions: {
        shownPages: () => {
          const { left, right } = spreadPages(this.#model, this.#spread);
          return [left, right];
        },
        goToPage,
        zoomKey: (event) => this.zoom.handleKey(event),
      },
    });
    this.#overview = new PageOverview({
      root,
      keys,
      reader: {
        book: () => this.#book,
        spreadModel: () => this.#model,
        spread: () => this.#spread,
        goToSpread: (spread) => void this.goToSpread(spread),
      },
      renderThumbnail,
      readerIdle: () => this.#pages.idle(),
    });
    installReaderInput(this, { root, bookArea: this.#bookArea, slider: this.#slider, pageLabel: this.#pageLabel }, keys);
    new ResizeObserver(() => {
      if (this.#active) this.#layoutSheet();
    }).observe(this.#bookArea);
  }

  isActive(): boolean {
    return this.#active;
  }

  hasBook(): boolean {
    return this.#book !== null;
  }

  queuedSteps(): number {
    return this.#pendingSteps;
  }

  spreadModel(): SpreadModel {
    return this.#model;
  }

  openGoToPage(): void {
    this.#goToPage.open();
  }

  toggleContents(): void {
    this.#contents.toggle();
  }

  openFind(): void {
    this.#find.open();
  }

  isCovered(): boolean {
    return this.#keys.isCovered();
  }

  /** Opens or closes the page overview of the shown book. */
  toggleOverview(): void {
    this.#overview.toggle();
  }

  /** Shows the reader and opens the book; completes when it is shown or the failure message is up. */
  async open(path: string): Promise<void> {
    const token = this.#cancelNavigation();
    this.#active = true;
    this.#root.hidden = false;
    // Nothing of a previous book may move, be recorded or stay on show while this one opens (or
    // fails to): the bar and the window name this book from now on, and the zoom is back at 1.
    this.#book = null;
    this.#model = NO_BOOK_MODEL;
    this.#pages.setBook(null, 0);
    this.#overview.reset();
    this.zoom.resetZoom();
    const title = this.#store.find(path)?.title ?? '';
    this.#title.textContent = title;
    this.#setWindowTitle(`${APP_TITLE} — ${title}`);
    this.#emptySides();
    this.#pageLabel.textContent = '';
    this.#coverToggle.hidden = true;
    this.#viewMenu.hide();
    this.#goToPage.close();
    this.#contents.hide();
    this.#find.setBook(null);
    this.#refreshSlider();
    this.#setMessage(OPENING_MESSAGE);

    let book: OpenedBook;
    try {
      book = await this.#openBook(path);
    } catch (error) {
      if (token !== this.#navToken) return;
      this.#refreshSlider();
      this.#pageLabel.textContent = '';
      this.#setMessage(`${OPEN_FAILED_MESSAGE}\n${errorText(error)}`);
      return;
    }
    // A book that finishes opening after the user went back stays in the open-book cache, unshown.
    if (token !== this.#navToken || !this.#active) return;

    this.#setMessage('');
    this.#book = book;
    this.#path = path;
    this.#store.markOpened(path);
    // Wide pages measured from another version of the file (or, when the version was not kept, for
    // another page count) belong to another file of the same name.
    const stored = this.#store.find(path);
    const measured = stored?.measuredFile;
    const isMeasuredFile = measured
      ? measured.size === book.file.size && measured.modifiedMs === book.file.modifiedMs
      : stored?.pageCount === book.pageCount;
    const widePages = isMeasuredFile ? stored?.widePages : undefined;
    this.#store.update(path, { pageCount: book.pageCount, pageAspect: book.pageAspect });
    const record = this.#store.find(path);
    this.#model = {
      pageCount: book.pageCount,
      isSinglePage: book.isLandscape,
      isCoverSingle: record?.isCoverSingle ?? true,
      widePages,
      pairingBreaks: record?.pairingBreaks,
      isRightToLeft: record?.isRightToLeft,
    };
    this.#sheet.classList.toggle('is-single', book.isLandscape);
    this.#coverToggle.hidden = book.isLandscape;
    this.#viewMenu.show({ canBreakPairing: !book.isLandscape });
    this.#find.setBook(book);
    this.#overview.offer();
    this.#layoutSheet();
    this.#baseRenderHeight = baseRenderHeightFor(screen.height, devicePixelRatio);
    this.#pages.setBook(book, this.#baseRenderHeight);
    this.#refreshCoverToggle();
    this.#refreshSlider();
    await this.#showSpread(spreadOfPage(this.#model, record?.lastPage ?? 0));
    if (widePages === undefined && !book.isLandscape) void this.#measureWidePages(book, path);
    void this.#loadContents(book);
  }

  /** Hides the reader and empties it; the book stays open in the open-book cache. */
  close(): void {
    this.#cancelNavigation();
    this.zoom.resetZoom();
    this.#overview.reset();
    this.#pages.setBook(null, 0);
    this.#emptySides();
    this.#book = null;
    this.#model = NO_BOOK_MODEL;
    this.#viewMenu.hide();
    this.#goToPage.close();
    this.#contents.hide();
    this.#find.setBook(null);
    this.#active = false;
    this.#root.hidden = true;
    this.#setWindowTitle(APP_TITLE);
  }

  /**
   * Goes where the user asked (a key, the slider, the contents, a typed page, the overview): shows
   * the spread at once, without a turn. The overview closes, never left marking another place.
   */
  async goToSpread(spread: number): Promise<void> {
    this.#overview.close();
    await this.#showSpread(spread);
  }

  /** Shows a spread at once, without a turn; stops a running turn. */
  async #showSpread(spread: number): Promise<void> {
    if (!this.#book) return;
    const token = this.#cancelNavigation();
    this.#spread = clampSpread(this.#model, spread);
    await this.#drawSpread(token);
    if (token === this.#navToken) this.zoom.afterSpreadShown();
  }

  /**
   * Draws the current spread's pages on the surfaces once both are rendered, without a turn. From
   * the moment the label names the spread until then, its pages' stand-ins show (reader/stand-in.ts);
   * pages already rendered replace them before anything is painted.
   */
  async #drawSpread(navToken: number): Promise<void> {
    const model = this.#model;
    const spread = this.#spread;
    const { left, right } = spreadPages(model, spread);
    this.#pages.setFocus(firstPageOfSpread(model, spread));
    const leftResult = this.#pages.get(left);
    const rightResult = this.#pages.get(right);
    this.#publishSpread();
    this.#showStandIns(left, right);
    const leftBitmap = await leftResult;
    const rightBitmap = await rightResult;
    if (navToken !== this.#navToken) return;
    drawStandIn(this.#leftStandIn, null);
    drawStandIn(this.#rightStandIn, null);
    drawBitmap(this.#leftPage, leftBitmap);
    drawBitmap(this.#rightPage, rightBitmap);
    this.#find.pageShown('left', left);
    this.#find.pageShown('right', right);
    this.#layoutSheet();
  }

  /** The shown spread's sheet with its pages' stand-ins in place of whatever the surfaces showed. */
  #showStandIns(left: number, right: number): void {
    const shapes = this.#book!.pageShapes;
    const thumbnailOf = (page: number) => this.#overview.thumbnail(page);
    const aspectOf = (page: number) => shapes.aspectOf(page);
    drawBitmap(this.#leftPage, null);
    drawBitmap(this.#rightPage, null);
    drawStandIn(this.#leftStandIn, standInFor(left, thumbnailOf, aspectOf));
    drawStandIn(this.#rightStandIn, standInFor(right, thumbnailOf, aspectOf));
    this.#sheet.classList.toggle('is-wide', isWideSpread(this.#model, this.#spread));
    this.#layoutSheet();
  }

  /** Nothing on either side: no page, no stand-in. */
  #emptySides(): void {
    for (const surface of [this.#leftPage, this.#rightPage]) drawBitmap(surface, null);
    for (const surface of [this.#leftStandIn, this.#rightStandIn]) drawStandIn(surface, null);
  }

  /** Turns one spread forward (+1) or back (−1); steps during a turn queue up behind it. */
  step(direction: 1 | -1): void {
    if (!this.#book) return;
    const target = this.#spread + this.#pendingSteps + direction;
    if (target < 0 || target >= spreadCount(this.spreadModel())) return;
    this.#pendingSteps += direction;
    if (!this.#turning) void this.#runTurns();
  }

  /** Switches full screen to `wanted`, or to the other state without it. */
  async toggleFullscreen(wanted?: boolean): Promise<void> {
    try {
      const current = await this.#window.isFullscreen();
      const next = wanted ?? !current;
      if (next !== current) await this.#window.setFullscreen(next);
    } catch (error) {
      console.warn('전체 화면을 바꾸지 못했습니다', error);
    }
  }

  /** Stops whatever navigation waits; every wait compares the returned token when it is over. */
  #cancelNavigation(): number {
    this.#navToken += 1;
    this.#pendingSteps = 0;
    this.#turning = false;
    this.#flipper.hidden = true;
    return this.#navToken;
  }

  async #runTurns(): Promise<void> {
    this.#turning = true;
    const token = this.#navToken;
    while (this.#pendingSteps !== 0 && token === this.#navToken) {
      const direction = Math.sign(this.#pendingSteps);
      this.#pendingSteps -= direction;
      const seconds = this.#pendingSteps === 0 ? TURN_SECONDS : TURN_SECONDS / QUEUED_TURN_SPEEDUP;
      await this.#turnOne(direction, seconds, token);
    }
    if (token !== this.#navToken) return;
    this.#turning = false;
    this.zoom.afterSpreadShown();
  }

  async #turnOne(direction: number, seconds: number, navToken: number): Promise<void> {
    const model = this.#model;
    const from = this.#spread;
    const leaving = spreadPages(model, from);
    this.#spread += direction;
    // A single page, and a wide page coming or going, is laid down without a leaf.
    if (model.isSinglePage || isWideSpread(model, from) || isWideSpread(model, this.#spread)) {
      await this.#drawSpread(navToken);
      return;
    }
    const { left, right } = spreadPages(model, this.#spread);
    this.#pages.setFocus(firstPageOfSpread(model, this.#spread));
    // The leaf lifts the page on the turning side and carries over the new page of the other side.
    const rightToLeft = model.isRightToLeft ?? false;
    const fromRight = turningSide(direction, rightToLeft) === 'right';
    const landingPage = fromRight ? left : right;
    const landingResult = this.#pages.get(landingPage);
    const underResult = this.#pages.get(fromRight ? right : left);
    this.#publishSpread();
    const landing = await landingResult;
    const under = await underResult;
    if (navToken !== this.#navToken) return;
    // The sheet takes the new spread's shape; each page keeps its own against the spine meanwhile.
    this.#layoutSheet();
    const shapes = this.#book!.pageShapes;
    // The marks follow each surface's page: the uncovered one's at once, the landing one's once it lands.
    const [liftedSide, landingSide] = fromRight ? (['right', 'left'] as const) : (['left', 'right'] as const);
    this.#find.pageShown(liftedSide, fromRight ? right : left);
    const landed = this.#pageTurn.present({
      direction,
      rightToLeft,
      seconds,
      navToken,
      landing,
      under,
      frontAspect: shapes.aspectOf(fromRight ? leaving.right : leaving.left),
      backAspect: shapes.aspectOf(landingPage),
    });
    await landed;
    if (navToken === this.#navToken) this.#find.pageShown(landingSide, landingPage);
  }

  /** Labels and records the shown spread, then asks for its neighbours; runs before its pages are drawn. */
  #publishSpread(): void {
    if (!this.#book) return;
    const model = this.#model;
    const spread = this.#spread;
    this.#slider.value = String(spread);
    this.#pageLabel.textContent = spreadLabel(model, spread);
    const first = firstPageOfSpread(model, spread);
    this.#pages.setFocus(first);
    this.#viewMenu.refresh({
      isPairingBroken: model.pairingBreaks?.includes(first) ?? false,
      isRightToLeft: model.isRightToLeft ?? false,
    });
    const count = spreadCount(model);
    const finished = this.#store.find(this.#path)?.finishedAt != null;
    if (spread >= count - 1 && !finished) {
      this.#store.update(this.#path, { lastPage: first, finishedAt: Date.now() });
    } else {
      this.#store.update(this.#path, { lastPage: first });
    }
    for (const offset of PREFETCH_ORDER) {
      const neighbour = spread + offset;
      if (neighbour < 0 || neighbour >= count) continue;
      const { left, right } = spreadPages(model, neighbour);
      void this.#pages.get(left);
      void this.#pages.get(right);
    }
  }

  /**
   * Places the sheet of the shown spread in the book area and its spine between the pages; nothing is
   * rendered again, the surfaces scale with it. Each page surface is as high as the sheet and as wide
   * as its own bitmap's shape, pushed against the spine (styles.css).
   */
  #layoutSheet(): void {
    if (!this.#book) return;
    const { sheet, left: leftPlace } = spreadRects(this.#bookArea.clientWidth, this.#bookArea.clientHeight, this.#spreadShape());
    this.#sheetRect = sheet;
    const { left, top, width, height } = sheet;
    Object.assign(this.#sheet.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
    this.#sheet.style.setProperty('--spine', `${leftPlace.width}px`);
    this.zoom.relayout();
  }

  /**
   * The shapes of the shown spread's pages: measured once drawn or once the wide pages were looked
   * for, the first page's until then. A single page and a wide page fill the sheet alone.
   */
  #spreadShape(): SpreadShape {
    const shapes = this.#book!.pageShapes;
    const model = this.#model;
    const { left, right } = spreadPages(model, this.#spread);
    if (model.isSinglePage || isWideSpread(model, this.#spread)) return { alone: shapes.aspectOf(left) };
    const shapeOf = (page: number) => (page === NO_PAGE ? null : shapes.aspectOf(page));
    return { left: shapeOf(left), right: shapeOf(right) };
  }

  #toggleCoverSingle(): void {
    if (!this.#book) return;
    const isCoverSingle = !this.#model.isCoverSingle;
    this.#store.update(this.#path, { isCoverSingle });
    this.#changeLayout({ isCoverSingle });
    this.#refreshCoverToggle();
  }

  /** Moves the pairing on by one page after the shown spread's first page, or back. */
  #togglePairingBreak(): void {
    if (!this.#book) return;
    const first = firstPageOfSpread(this.#model, this.#spread);
    const pairingBreaks = togglePairingBreak(this.#model.pairingBreaks ?? [], first);
    this.#store.update(this.#path, { pairingBreaks });
    this.#changeLayout({ pairingBreaks });
  }

  #toggleRightToLeft(): void {
    if (!this.#book) return;
    const isRightToLeft = !this.#model.isRightToLeft;
    this.#store.update(this.#path, { isRightToLeft });
    this.#changeLayout({ isRightToLeft });
    this.#refreshCoverToggle();
  }

  /** The pages of a book, once, in the background; the shown spread stays put meanwhile. */
  async #measureWidePages(book: OpenedBook, path: string): Promise<void> {
    let widePages: number[];
    try {
      widePages = await findWidePages(book);
    } catch (error) {
      console.warn('쪽 크기를 재지 못했습니다', error);
      return;
    }
    this.#store.update(path, { widePages, measuredFile: book.file });
    if (this.#book === book && widePages.length > 0) this.#changeLayout({ widePages });
  }

  /** The book's outline, read once its first spread is shown; a book whose outline fails has none. */
  async #loadContents(book: OpenedBook): Promise<void> {
    let entries;
    try {
      entries = await book.readFailure.race(book.pdf().then(readContents));
    } catch (error) {
      console.warn('차례를 읽지 못했습니다', error);
      return;
    }
    if (this.#book === book) this.#contents.show(entries);
  }

  /**
   * Lays the book out anew, keeping the shown spread's first page in view. When that spread keeps
   * its pages nothing is drawn again, so a running turn goes on undisturbed.
   */
  #changeLayout(change: Partial<SpreadModel>): void {
    const before = this.#model;
    const first = firstPageOfSpread(before, this.#spread);
    const shown = spreadPages(before, this.#spread);
    const wasWide = isWideSpread(before, this.#spread);
    this.#model = { ...before, ...change };
    const spread = clampSpread(this.#model, spreadOfPage(this.#model, first));
    this.#refreshSlider();
    const now = spreadPages(this.#model, spread);
    const unchanged =
      now.left === shown.left && now.right === shown.right && isWideSpread(this.#model, spread) === wasWide;
    if (unchanged) {
      this.#spread = spread;
      this.#publishSpread();
    } else {
      void this.#showSpread(spread);
    }
    this.#overview.relayout();
  }

  #refreshCoverToggle(): void {
    const { isCoverSingle, isRightToLeft } = this.#model;
    this.#coverToggle.title = coverToggleTooltip(isRightToLeft ? '왼쪽' : '오른쪽');
    this.#coverToggle.textContent = isCoverSingle ? '표지 단독: 켬' : '표지 단독: 끔';
    this.#coverToggle.setAttribute('aria-pressed', String(isCoverSingle));
  }

  /** The slider's value is the spread; in a book read from right to left it runs from the right. */
  #refreshSlider(): void {
    this.#slider.dir = this.#model.isRightToLeft ? 'rtl' : 'ltr';
    this.#slider.max = String(Math.max(0, spreadCount(this.#model) - 1));
    this.#slider.disabled = this.#book === null;
  }

  /** Shows a message in the book area in place of the sheet; the empty text hides it. */
  #setMessage(text: string): void {
    this.#message.textContent = text;
    this.#message.hidden = text === '';
    this.#sheet.hidden = text !== '';
  }

  #setWindowTitle(title: string): void {
    this.#window.setTitle(title).catch((error: unknown) => console.warn('창 제목을 바꾸지 못했습니다', error));
  }
}
