// reader/zoom.ts — magnifying the open book up to four times about a point, moving it while
// magnified without letting an edge come inside the book area, and rendering the shown pages again
// at the resolution the zoom needs once the user pauses.
import type { TouchpadPinch } from '../bridge';
import { requireElement } from '../dom';
import type { PageImageCache } from './page-cache';
import type { ReaderZoom } from './reader';
import { clampPan, spreadPages, type Rect, type SpreadModel } from './spread';
import { drawBitmap } from './surface';

const MIN_ZOOM = 1;
const MAX_ZOOM = 4;
const ZOOM_STEP = 1.25;
/** Smaller zoom changes are ignored; zoomed means above 1 by more than this. */
const ZOOM_TOLERANCE = 0.001;
const SHARP_RENDER_DELAY_MS = 250;
const MAX_SHARP_HEIGHT = 4000;
/** A zoom wheel delta is limited to ±this and divided by it: one full notch is at most one step. */
const WHEEL_ZOOM_DELTA = 100;

const ZOOM_KEYS: Record<string, (zoom: number) => number> = {
  Equal: (zoom) => zoom * ZOOM_STEP,
  NumpadAdd: (zoom) => zoom * ZOOM_STEP,
  Minus: (zoom) => zoom / ZOOM_STEP,
  NumpadSubtract: (zoom) => zoom / ZOOM_STEP,
  Digit0: () => MIN_ZOOM,
  Numpad0: () => MIN_ZOOM,
};

interface Point {
  x: number;
  y: number;
}

/** What zoom reads of the reader's state. */
export interface ZoomedReader {
  hasBook(): boolean;
  isTurning(): boolean;
  /** Raised by every jump, opening and closing: a rendering started before it changed is stale. */
  navToken(): number;
  spread(): number;
  spreadModel(): SpreadModel;
  /** Where the sheet lies in the zoom host, unzoomed, in book-area pixels. */
  sheetRect(): Rect;
  baseRenderHeight(): number;
}

export interface ZoomOptions {
  /** The reader screen, holding the book area, the zoom host, the zoom label and the page surfaces. */
  root: HTMLElement;
  pages: Pick<PageImageCache, 'get' | 'renderUncached'>;
  reader: ZoomedReader;
}

/** The label text of a zoom: its percentage while zoomed, nothing otherwise. */
function zoomLabel(zoom: number): string {
  return zoom > MIN_ZOOM + ZOOM_TOLERANCE ? `${Math.round(zoom * 100)}%` : '';
}

export class Zoom implements ReaderZoom {
  readonly #bookArea: HTMLElement;
  readonly #zoomHost: HTMLElement;
  readonly #label: HTMLElement;
  readonly #leftPage: HTMLCanvasElement;
  readonly #rightPage: HTMLCanvasElement;
  readonly #pages: ZoomOptions['pages'];
  readonly #reader: ZoomedReader;

  #zoom = MIN_ZOOM;
  #pan: Point = { x: 0, y: 0 };
  #panning = false;
  #dragStart: Point = { x: 0, y: 0 };
  #panStart: Point = { x: 0, y: 0 };
  #dragPointer = 0;
  /** The page surfaces hold renderings at the zoom's resolution. */
  #sharpShown = false;
  #sharpTimer: ReturnType<typeof setTimeout> | undefined;
  /** The zoom when the current touchpad pinch began. */
  #pinchStart: number | null = null;

  constructor({ root, pages, reader }: ZoomOptions) {
    this.#bookArea = requireElement(root, '[data-book-area]');
    this.#zoomHost = requireElement(root, '[data-zoom-host]');
    this.#label = requireElement(root, '[data-zoom-label]');
    this.#leftPage = requireElement(root, '[data-page="left"]', 'canvas');
    this.#rightPage = requireElement(root, '[data-page="right"]', 'canvas');
    this.#pages = pages;
    this.#reader = reader;
  }

  isZoomed(): boolean {
    return this.#zoom > MIN_ZOOM + ZOOM_TOLERANCE;
  }

  isPanning(): boolean {
    return this.#panning;
  }

  /** Scales the sheet to `wanted` (1 … 4), keeping the content under `anchor` (book-area pixels) in place. */
  zoomTo(wanted: number, anchor: Point): void {
    const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, wanted));
    if (!this.#reader.hasBook() || Math.abs(zoom - this.#zoom) < ZOOM_TOLERANCE) return;
    const contentX = (anchor.x - this.#pan.x) / this.#zoom;
    const contentY = (anchor.y - this.#pan.y) / this.#zoom;
    this.#zoom = zoom;
    this.setPan(anchor.x - contentX * zoom, anchor.y - contentY * zoom);
    this.#refreshZoomState();
    this.scheduleSharpRender();
  }

  /** Moves the magnified sheet as far towards (x, y) as its edges allow; a sheet that fits is centred. */
  setPan(x: number, y: number): void {
    const width = this.#bookArea.clientWidth;
    const height = this.#bookArea.clientHeight;
    const sheet = this.#reader.sheetRect();
    if (width <= 0 || sheet.width <= 0) return;
    this.#pan = {
      x: clampPan(x, sheet.left, sheet.width, width, this.#zoom),
      y: clampPan(y, sheet.top, sheet.height, height, this.#zoom),
    };
    this.#zoomHost.style.transform = `translate(${this.#pan.x}px, ${this.#pan.y}px) scale(${this.#zoom})`;
  }

  /** Re-clamps the pan after the sheet was laid out anew. */
  relayout(): void {
    this.setPan(this.#pan.x, this.#pan.y);
  }

  /** Back to zoom 1, unmoved. The surfaces are not redrawn. */
  resetZoom(): void {
    this.#zoom = MIN_ZOOM;
    this.#panning = false;
    this.#sharpShown = false;
    clearTimeout(this.#sharpTimer);
    this.#pan = { x: 0, y: 0 };
    this.#zoomHost.style.transform = '';
    this.#refreshZoomState();
  }

  afterSpreadShown(): void {
    if (this.isZoomed() || this.#sharpShown) this.scheduleSharpRender();
  }

  /** (Re)starts the quiet time after which the shown spread is rendered for the current zoom. */
  scheduleSharpRender(): void {
    clearTimeout(this.#sharpTimer);
    this.#sharpTimer = setTimeout(() => void this.sharpRender(), SHARP_RENDER_DELAY_MS);
  }

  /**
   * Draws the shown spread at the zoom's resolution (capped at 4000 px), or, back at zoom 1, puts the
   * cached renderings back. Dropped if the spread, the zoom or the book changed meanwhile.
   */
  async sharpRender(): Promise<void> {
    const reader = this.#reader;
    if (!reader.hasBook() || reader.isTurning()) return;
    const navToken = reader.navToken();
    const spread = reader.spread();
    const zoom = this.#zoom;
    const { left, right } = spreadPages(reader.spreadModel(), spread);
    const zoomed = this.isZoomed();
    let leftResult;
    let rightResult;
    if (zoomed) {
      const height = Math.min(MAX_SHARP_HEIGHT, Math.round(reader.baseRenderHeight() * zoom));
      leftResult = this.#pages.renderUncached(left, height);
      rightResult = this.#pages.renderUncached(right, height);
    } else if (this.#sharpShown) {
      leftResult = this.#pages.get(left);
      rightResult = this.#pages.get(right);
    } else {
      return;
    }
    const leftBitmap = await leftResult;
    const rightBitmap = await rightResult;
    const current =
      reader.navToken() === navToken &&
      reader.spread() === spread &&
      !reader.isTurning() &&
      Math.abs(this.#zoom - zoom) <= ZOOM_TOLERANCE;
    if (current) {
      // A side that could not be rendered keeps what it shows.
      if (leftBitmap) drawBitmap(this.#leftPage, leftBitmap);
      if (rightBitmap) drawBitmap(this.#rightPage, rightBitmap);
      this.#sharpShown = zoomed;
    }
    // Uncached renderings are ours; the surfaces keep their own copies.
    if (zoomed) {
      leftBitmap?.close();
      rightBitmap?.close();
    }
  }

  /** A key pressed with Ctrl or Cmd: zooms about the centre of the book area when it is a zoom key. */
  handleKey(event: KeyboardEvent): boolean {
    const zoomFor = ZOOM_KEYS[event.code];
    if (!zoomFor) return false;
    this.zoomTo(zoomFor(this.#zoom), { x: this.#bookArea.clientWidth / 2, y: this.#bookArea.clientHeight / 2 });
    return true;
  }

  /** A wheel event with Ctrl or Cmd, a pinch included; `unit` is the pixels per unit of its delta. */
  handleWheel(event: WheelEvent, unit: number): void {
    const delta = Math.min(WHEEL_ZOOM_DELTA, Math.max(-WHEEL_ZOOM_DELTA, event.deltaY * unit));
    this.zoomTo(this.#zoom * ZOOM_STEP ** (-delta / WHEEL_ZOOM_DELTA), this.#bookAreaPoint(event));
  }

  /** A touchpad pinch: the zoom follows the fingers from where it stood when they met, about the pointer. */
  handlePinch({ phase, scale, x, y }: TouchpadPinch): void {
    if (phase === 'begin') {
      this.#pinchStart = this.#zoom;
    } else if (phase === 'update') {
      this.#pinchStart ??= this.#zoom;
      this.zoomTo(this.#pinchStart * scale, this.#bookAreaPoint({ clientX: x, clientY: y }));
    } else {
      this.#pinchStart = null;
    }
  }

  /** A press on the book area while zoomed: the sheet follows the pointer until it is released. */
  startPan(event: PointerEvent): void {
    this.#panning = true;
    this.#dragStart = { x: event.clientX, y: event.clientY };
    this.#panStart = { ...this.#pan };
    this.#dragPointer = event.pointerId;
    this.#bookArea.setPointerCapture(event.pointerId);
    event.preventDefault();
  }

  movePan(event: PointerEvent): void {
    if (!this.#panning) return;
    this.setPan(
      this.#panStart.x + event.clientX - this.#dragStart.x,
      this.#panStart.y + event.clientY - this.#dragStart.y,
    );
  }

  /** Ends a pan drag on release, cancel or loss of the pointer capture. */
  endPan(): void {
    this.#panning = false;
    if (this.#bookArea.hasPointerCapture(this.#dragPointer)) this.#bookArea.releasePointerCapture(this.#dragPointer);
  }

  #bookAreaPoint(event: Pick<MouseEvent, 'clientX' | 'clientY'>): Point {
    const area = this.#bookArea.getBoundingClientRect();
    return { x: event.clientX - area.left, y: event.clientY - area.top };
  }

  #refreshZoomState(): void {
    this.#label.textContent = zoomLabel(this.#zoom);
    this.#bookArea.classList.toggle('is-zoomed', this.isZoomed());
  }
}
