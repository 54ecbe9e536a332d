import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TouchpadPinch } from '../bridge';
import { fakeBitmap, recordSurfaces, type FakeBitmap } from './fake-surfaces';
import { fitRect } from './spread';
import { READER_MARKUP } from './reader-markup';
import { drawBitmap } from './surface';
import { Zoom } from './zoom';

// A book area of 1000 × 600 at (20, 70) in the window, holding a two-page sheet of aspect 1.4:
// left 80, width 840, full height.
const AREA = { left: 20, top: 70, width: 1000, height: 600 };
const SHEET = fitRect(AREA.width, AREA.height, 1.4);

let surfaces: ReturnType<typeof recordSurfaces>;
beforeEach(() => {
  surfaces = recordSurfaces();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setUp({ baseRenderHeight = 1000, hasBook = true } = {}) {
  document.body.innerHTML = READER_MARKUP;
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const $ = <T extends HTMLElement = HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
  const bookArea = $('[data-book-area]');
  Object.defineProperties(bookArea, {
    clientWidth: { value: AREA.width },
    clientHeight: { value: AREA.height },
  });
  bookArea.getBoundingClientRect = () => ({ ...AREA }) as DOMRect;
  const captures: string[] = [];
  let captured: number | null = null;
  bookArea.setPointerCapture = (id) => void (captures.push(`capture ${id}`), (captured = id));
  bookArea.releasePointerCapture = (id) => void (captures.push(`release ${id}`), (captured = null));
  bookArea.hasPointerCapture = (id) => captured === id;

  // Spread 1 shows pages 2 and 3 (indices 1 and 2), drawn from the cache at the base height.
  const state = { hasBook, turning: false, navToken: 1, spread: 1 };
  const leftPage = $<HTMLCanvasElement>('[data-page="left"]');
  const rightPage = $<HTMLCanvasElement>('[data-page="right"]');
  drawBitmap(leftPage, fakeBitmap('p2'));
  drawBitmap(rightPage, fakeBitmap('p3'));

  // Renderings wait until the test settles them; `sharp` lists every uncached one.
  const requests: string[] = [];
  const pending: Array<{ settle: (ok: boolean) => void }> = [];
  const sharp: FakeBitmap[] = [];
  const request = (page: number, height: number | null) =>
    new Promise<ImageBitmap | null>((resolve) => {
      requests.push(height === null ? `get ${page}` : `uncached ${page} at ${height}`);
      pending.push({
        settle: (ok) => {
          if (!ok || page < 0) return resolve(null);
          const bitmap = fakeBitmap(height === null ? `p${page + 1}` : `p${page + 1} at ${height}`);
          if (height !== null) sharp.push(bitmap);
          resolve(bitmap);
        },
      });
    });
  const zoom = new Zoom({
    root,
    pages: { get: (page) => request(page, null), renderUncached: (page, height) => request(page, height) },
    reader: {
      hasBook: () => state.hasBook,
      isTurning: () => state.turning,
      navToken: () => state.navToken,
      spread: () => state.spread,
      spreadModel: () => ({ pageCount: 9, isSinglePage: false, isCoverSingle: true }),
      sheetRect: () => SHEET,
      baseRenderHeight: () => baseRenderHeight,
    },
  });
  const transform = () => {
    const match = /translate\((\S+)px, (\S+)px\) scale\((\S+)\)/.exec($('[data-zoom-host]').style.transform);
    return match ? { x: Number(match[1]), y: Number(match[2]), zoom: Number(match[3]) } : null;
  };
  return {
    zoom,
    state,
    bookArea,
    captures,
    requests,
    sharp,
    transform,
    label: () => $('[data-zoom-label]').textContent,
    isZoomedClass: () => bookArea.classList.contains('is-zoomed'),
    shown: () => [surfaces.shows(leftPage), surfaces.shows(rightPage)],
    /** Ends every rendering asked for so far, successfully or as no page. */
    async settle(ok = true) {
      for (const { settle } of pending.splice(0)) settle(ok);
      await vi.advanceTimersByTimeAsync(0);
    },
    key: (code: string) => zoom.handleKey(new KeyboardEvent('keydown', { code, ctrlKey: true })),
  };
}

describe('zoom keys', () => {
  it('zoom in steps by 1.25 up to 4, about the centre', () => {
    const ui = setUp();
    const labels: string[] = [];
    for (let press = 0; press < 8; press += 1) {
      expect(ui.key('Equal')).toBe(true);
      labels.push(ui.label()!);
    }
    expect(labels).toEqual(['125%', '156%', '195%', '244%', '305%', '381%', '400%', '400%']);
    expect(ui.transform()!.zoom).toBe(4);
    // The centre of the book area (500, 300) shows the centre of the sheet.
    expect(ui.transform()).toEqual({ x: 500 - 500 * 4, y: 300 - 300 * 4, zoom: 4 });
  });

  it('zoom out from 4 steps down to 1, where the label is empty', () => {
    const ui = setUp();
    ui.zoom.zoomTo(4, { x: 0, y: 0 });
    const steps: Array<[number, string]> = [];
    for (let press = 0; press < 8; press += 1) {
      ui.key(press % 2 ? 'NumpadSubtract' : 'Minus');
      steps.push([ui.transform()!.zoom, ui.label()!]);
    }
    expect(steps.map(([zoom]) => zoom)).toEqual(
      [3.2, 2.56, 2.048, 1.6384, 1.31072, 1.048576, 1, 1].map((zoom) => expect.closeTo(zoom, 12)),
    );
    expect(steps.map(([, label]) => label)).toEqual(['320%', '256%', '205%', '164%', '131%', '105%', '', '']);
    expect(ui.transform()).toEqual({ x: 0, y: 0, zoom: 1 });
    expect(ui.isZoomedClass()).toBe(false);
  });

  it.each(['Digit0', 'Numpad0'])('%s returns to 1 with the sheet centred', (code) => {
    const ui = setUp();
    ui.zoom.zoomTo(3, { x: 900, y: 100 });
    expect(ui.isZoomedClass()).toBe(true);
    expect(ui.key(code)).toBe(true);
    expect(ui.transform()).toEqual({ x: 0, y: 0, zoom: 1 });
    expect([ui.label(), ui.isZoomedClass()]).toEqual(['', false]);
  });

  it('other keys are not zoom keys; zoom keys count as handled without a book', () => {
    const ui = setUp({ hasBook: false });
    expect(ui.key('KeyF')).toBe(false);
    expect(ui.key('Equal')).toBe(true);
    expect([ui.label(), ui.transform()]).toEqual(['', null]);
  });
});

describe('zoomTo and setPan', () => {
  it.each([
    { name: 'the point under the anchor stays', anchor: { x: 500, y: 300 }, pan: { x: -500, y: -300 } },
    { name: 'near the sheet edge the clamp closes the gap', anchor: { x: 100, y: 50 }, pan: { x: -160, y: -50 } },
    { name: 'outside the sheet the clamp closes both gaps', anchor: { x: 990, y: 590 }, pan: { x: -840, y: -590 } },
  ])('zoom 2: $name', ({ anchor, pan }) => {
    const ui = setUp();
    ui.zoom.zoomTo(2, anchor);
    expect(ui.transform()).toEqual({ ...pan, zoom: 2 });
  });

  it('zooming again keeps the content point under a moved anchor', () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    ui.zoom.zoomTo(3, { x: 400, y: 200 });
    // Content (450, 250) was under (400, 200) at zoom 2 and stays there at zoom 3.
    expect(ui.transform()).toEqual({ x: 400 - 450 * 3, y: 200 - 250 * 3, zoom: 3 });
  });

  it('at zoom 1 the pan is always 0, whatever is asked', () => {
    const ui = setUp();
    ui.zoom.zoomTo(1.5, { x: 0, y: 0 });
    ui.zoom.zoomTo(1, { x: 0, y: 0 });
    for (const [x, y] of [[123, -45], [-5000, 5000], [0, 0]]) {
      ui.zoom.setPan(x, y);
      expect(ui.transform()).toEqual({ x: 0, y: 0, zoom: 1 });
    }
  });

  it('a change under 0.001 is ignored; just above 1 the sheet scales but counts as not zoomed', () => {
    const ui = setUp();
    ui.zoom.zoomTo(1.0009, { x: 500, y: 300 });
    expect(ui.transform()).toBeNull();
    ui.zoom.zoomTo(1.002, { x: 500, y: 300 });
    expect([ui.label(), ui.zoom.isZoomed()]).toEqual(['100%', true]);
    ui.zoom.zoomTo(1.0005, { x: 500, y: 300 });
    expect(ui.transform()!.zoom).toBe(1.0005);
    expect([ui.label(), ui.zoom.isZoomed(), ui.isZoomedClass()]).toEqual(['', false, false]);
  });

  it('a relayout re-clamps the pan to the new sheet without changing the zoom', () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 100, y: 50 });
    ui.zoom.setPan(-10_000, -10_000);
    expect(ui.transform()).toEqual({ x: -840, y: -600, zoom: 2 });
    ui.zoom.relayout();
    expect(ui.transform()).toEqual({ x: -840, y: -600, zoom: 2 });
  });

  it('resetZoom returns to 1, unmoved, and cancels the pending sharp rendering', async () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    ui.zoom.resetZoom();
    expect([ui.label(), ui.isZoomedClass(), ui.transform()]).toEqual(['', false, null]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ui.requests).toEqual([]);
    ui.zoom.afterSpreadShown();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ui.requests).toEqual([]);
  });
});

describe('zoom wheel', () => {
  // happy-dom's WheelEvent has no pointer position; the page's has.
  const wheel = (init: WheelEventInit) =>
    Object.assign(new WheelEvent('wheel', { ctrlKey: true, ...init }), { clientX: 520, clientY: 370 });

  it.each([
    { name: 'a full notch up zooms in one step', from: 1, event: { deltaY: -100 }, unit: 1, zoom: 1.25 },
    { name: 'three lines are limited to one step', from: 1, event: { deltaY: -3, deltaMode: 1 }, unit: 40, zoom: 1.25 },
    { name: 'a small pinch zooms a little', from: 1, event: { deltaY: -10 }, unit: 1, zoom: 1.25 ** 0.1 },
    { name: 'pinching together zooms out', from: 2, event: { deltaY: 50 }, unit: 1, zoom: 2 / 1.25 ** 0.5 },
    { name: 'the horizontal delta is not used', from: 2, event: { deltaX: -100 }, unit: 1, zoom: 2 },
  ])('$name', ({ from, event, unit, zoom }) => {
    const ui = setUp();
    ui.zoom.zoomTo(from, { x: 500, y: 300 });
    ui.zoom.handleWheel(wheel(event), unit);
    expect(ui.transform()!.zoom).toBeCloseTo(zoom, 12);
  });

  it('zooms about the pointer, in book-area coordinates', () => {
    const ui = setUp();
    // The pointer at (520, 370) in the window is (500, 300) in the book area.
    ui.zoom.handleWheel(wheel({ deltaY: -100 }), 1);
    expect(ui.transform()).toEqual({ x: 500 - 500 * 1.25, y: 300 - 300 * 1.25, zoom: 1.25 });
  });
});

describe('touchpad pinch', () => {
  // The pointer at (520, 370) in the window is (500, 300) in the book area.
  const at = (phase: TouchpadPinch['phase'], scale: number): TouchpadPinch => ({ phase, scale, x: 520, y: 370 });

  const begin = at('begin', 1);
  it.each([
    { name: 'follows the fingers from the zoom it began at', from: 2, pinch: [begin, at('update', 1.5)], zoom: 3 },
    {
      name: 'each update counts from the beginning, not from the last update',
      from: 1,
      pinch: [begin, at('update', 1.5), at('update', 2)],
      zoom: 2,
    },
    { name: 'pinching together zooms out', from: 2, pinch: [begin, at('update', 0.8)], zoom: 1.6 },
    {
      name: 'beyond 4 and back follows the fingers back',
      from: 2,
      pinch: [begin, at('update', 3), at('update', 1.5)],
      zoom: 3,
    },
    { name: 'a gesture that ended leaves the zoom', from: 1, pinch: [begin, at('update', 2), at('end', 2)], zoom: 2 },
    {
      name: 'the next gesture starts from there',
      from: 1,
      pinch: [begin, at('update', 2), at('end', 2), begin, at('update', 1.5)],
      zoom: 3,
    },
    { name: 'an update without its beginning starts from the zoom shown', from: 2, pinch: [at('update', 1.25)], zoom: 2.5 },
  ])('$name', ({ from, pinch, zoom }) => {
    const ui = setUp();
    ui.zoom.zoomTo(from, { x: 500, y: 300 });
    for (const event of pinch) ui.zoom.handlePinch(event);
    expect(ui.transform()!.zoom).toBeCloseTo(zoom, 12);
  });

  it('zooms about the pointer, in book-area coordinates, as the zoom wheel does', () => {
    const ui = setUp();
    ui.zoom.handlePinch(begin);
    ui.zoom.handlePinch(at('update', 1.25));
    expect(ui.transform()).toEqual({ x: 500 - 500 * 1.25, y: 300 - 300 * 1.25, zoom: 1.25 });
    expect(ui.label()).toBe('125%');
  });
});

describe('sharp rendering', () => {
  it('replaces the scaled pages 250 ms after the last change, then releases its bitmaps', async () => {
    const ui = setUp();
    ui.zoom.zoomTo(1.5, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(200);
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(249);
    expect(ui.requests).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(ui.requests).toEqual(['uncached 1 at 2000', 'uncached 2 at 2000']);
    expect(ui.shown()).toEqual(['p2', 'p3']);
    await ui.settle();
    expect(ui.shown()).toEqual(['p2 at 2000', 'p3 at 2000']);
    expect(ui.sharp.map((bitmap) => bitmap.released)).toEqual([true, true]);
  });

  it.each([
    { base: 1000, zoom: 4, height: 4000 },
    { base: 2400, zoom: 4, height: 4000 },
    { base: 2400, zoom: 1.25, height: 3000 },
    { base: 1080, zoom: 1.5625, height: 1688 },
  ])('renders a base of $base px at zoom $zoom at $height px', async ({ base, zoom, height }) => {
    const ui = setUp({ baseRenderHeight: base });
    ui.zoom.zoomTo(zoom, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(250);
    expect(ui.requests).toEqual([`uncached 1 at ${height}`, `uncached 2 at ${height}`]);
  });

  it('back at zoom 1 the cached pages return 250 ms later, and only once', async () => {
    const ui = setUp();
    ui.zoom.zoomTo(3, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(250);
    await ui.settle();
    ui.key('Digit0');
    await vi.advanceTimersByTimeAsync(250);
    expect(ui.requests.slice(2)).toEqual(['get 1', 'get 2']);
    await ui.settle();
    expect(ui.shown()).toEqual(['p2', 'p3']);
    ui.zoom.afterSpreadShown();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ui.requests).toHaveLength(4);
  });

  it.each([
    { name: 'another spread', change: (ui: Ui) => (ui.state.spread = 2) },
    { name: 'a jump', change: (ui: Ui) => (ui.state.navToken += 1) },
    { name: 'a turn under way', change: (ui: Ui) => (ui.state.turning = true) },
    { name: 'another zoom', change: (ui: Ui) => ui.zoom.zoomTo(2.5, { x: 500, y: 300 }) },
  ])('a rendering overtaken by $name is not drawn and is released', async ({ change }) => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(250);
    change(ui);
    await ui.settle();
    expect(ui.shown()).toEqual(['p2', 'p3']);
    expect(ui.sharp.map((bitmap) => bitmap.released)).toEqual([true, true]);
  });

  it('a side that fails to render keeps the scaled page', async () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(250);
    await ui.settle(false);
    expect(ui.shown()).toEqual(['p2', 'p3']);
  });

  it.each([
    { name: 'while a turn runs', setup: (ui: Ui) => (ui.state.turning = true) },
    { name: 'without a book', setup: (ui: Ui) => (ui.state.hasBook = false) },
  ])('nothing is rendered $name', async ({ setup }) => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    setup(ui);
    await vi.advanceTimersByTimeAsync(250);
    expect(ui.requests).toEqual([]);
  });

  it('each spread shown while zoomed is sharpened 250 ms after it', async () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    await vi.advanceTimersByTimeAsync(250);
    await ui.settle();
    ui.state.spread = 2;
    ui.zoom.afterSpreadShown();
    await vi.advanceTimersByTimeAsync(249);
    expect(ui.requests).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(ui.requests.slice(2)).toEqual(['uncached 3 at 2000', 'uncached 4 at 2000']);
  });
});

describe('pan drag', () => {
  const pointer = (type: string, x: number, y: number) =>
    new PointerEvent(type, { pointerId: 7, clientX: x, clientY: y, button: 0, cancelable: true });

  it('moves the zoomed sheet with the pointer within its bounds, holding the capture', () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    const press = pointer('pointerdown', 300, 300);
    ui.zoom.startPan(press);
    expect([ui.zoom.isPanning(), press.defaultPrevented, ui.captures]).toEqual([true, true, ['capture 7']]);
    ui.zoom.movePan(pointer('pointermove', 400, 250));
    expect(ui.transform()).toEqual({ x: -400, y: -350, zoom: 2 });
    ui.zoom.movePan(pointer('pointermove', 2000, 2000));
    expect(ui.transform()).toEqual({ x: -160, y: 0, zoom: 2 });
    ui.zoom.endPan();
    expect([ui.zoom.isPanning(), ui.captures]).toEqual([false, ['capture 7', 'release 7']]);
    ui.zoom.movePan(pointer('pointermove', 0, 0));
    expect(ui.transform()).toEqual({ x: -160, y: 0, zoom: 2 });
  });

  it('a drag whose capture was already lost ends without releasing it again', () => {
    const ui = setUp();
    ui.zoom.zoomTo(2, { x: 500, y: 300 });
    ui.zoom.startPan(pointer('pointerdown', 300, 300));
    ui.bookArea.releasePointerCapture(7);
    ui.zoom.endPan();
    expect(ui.captures).toEqual(['capture 7', 'release 7']);
  });
});

type Ui = ReturnType<typeof setUp>;
