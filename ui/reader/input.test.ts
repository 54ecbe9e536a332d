import { afterEach, describe, expect, it, vi } from 'vitest';
import { keyOwnerPerTest } from '../test-key-owner';
import { installReaderInput, type ReaderInputTarget } from './input';
import type { ReaderZoom } from './reader';

// A book that is never zoomed: zoom input does nothing.
const NO_ZOOM: ReaderZoom = {
  isZoomed: () => false,
  resetZoom: () => {},
  relayout: () => {},
  afterSpreadShown: () => {},
  handleKey: () => false,
  handleWheel: () => {},
  handlePinch: () => {},
  isPanning: () => false,
  startPan: () => {},
  movePan: () => {},
  endPan: () => {},
};

// A fake reader that records what the input asked of it.
const keys = keyOwnerPerTest();

// A surface over the book that takes no key: it only covers the book.
const COVER = { contains: () => false, onKey: () => false };

function setUp({ active = true, book = true, queued = 0, isRightToLeft = false, covered = false, zoomKeys = false } = {}) {
  document.body.innerHTML = `
    <section data-view="reader">
      <div data-book-area></div>
      <span data-page-label>1 / 9쪽</span>
      <input type="range" data-page-slider min="0" max="4" value="0" />
      <input type="text" data-go-to-page-field />
    </section>`;
  const root = document.querySelector<HTMLElement>('[data-view]')!;
  const bookArea = document.querySelector<HTMLElement>('[data-book-area]')!;
  const slider = document.querySelector<HTMLInputElement>('[data-page-slider]')!;
  const pageLabel = document.querySelector<HTMLElement>('[data-page-label]')!;
  // The book area spans x 100 … 900.
  bookArea.getBoundingClientRect = () => ({ left: 100, top: 50, width: 800, height: 600 }) as DOMRect;
  const calls: string[] = [];
  const target: ReaderInputTarget = {
    isActive: () => active,
    hasBook: () => book,
    spreadModel: () => ({ pageCount: book ? 9 : 0, isSinglePage: false, isCoverSingle: true, isRightToLeft }),
    queuedSteps: () => queued,
    step: (direction) => void calls.push(`step ${direction}`),
    goToSpread: (spread) => void calls.push(`goToSpread ${spread}`),
    toggleFullscreen: (wanted) => void calls.push(`toggleFullscreen ${wanted ?? ''}`.trim()),
    openGoToPage: () => void calls.push('openGoToPage'),
    toggleContents: () => void calls.push('toggleContents'),
    toggleOverview: () => void calls.push('toggleOverview'),
    isCovered: () => keys().isCovered(),
    // With `zoomKeys`, every key with Ctrl or Cmd is a zoom key.
    zoom: zoomKeys ? { ...NO_ZOOM, handleKey: () => calls.push('zoom key') > 0 } : NO_ZOOM,
  };
  installReaderInput(target, { root, bookArea, slider, pageLabel }, keys());
  if (covered) keys().opened(COVER);
  return { calls, root, bookArea, slider, pageLabel };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function press(code: string, modifiers: KeyboardEventInit = {}, on: Element = document.body) {
  const event = new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true, ...modifiers });
  let reachedPage = false;
  const later = () => (reachedPage = true);
  document.addEventListener('keydown', later);
  on.dispatchEvent(event);
  document.removeEventListener('keydown', later);
  return { prevented: event.defaultPrevented, reachedPage };
}

describe('reader keys', () => {
  it.each([
    ['ArrowRight', 'step 1'],
    ['KeyD', 'step 1'],
    ['PageDown', 'step 1'],
    ['Space', 'step 1'],
    ['ArrowLeft', 'step -1'],
    ['KeyA', 'step -1'],
    ['PageUp', 'step -1'],
    ['Backspace', 'step -1'],
    ['Home', 'goToSpread 0'],
    ['End', 'goToSpread 4'],
    ['F11', 'toggleFullscreen'],
    ['Escape', 'toggleFullscreen false'],
    ['KeyG', 'openGoToPage'],
    ['KeyT', 'toggleContents'],
    ['KeyO', 'toggleOverview'],
  ])('%s runs %s and goes no further', (code, call) => {
    const ui = setUp();
    expect(press(code)).toEqual({ prevented: true, reachedPage: false });
    expect(ui.calls).toEqual([call]);
  });

  it('matches the physical key, not the character, and ignores Shift and Alt', () => {
    const ui = setUp();
    press('KeyD', { key: 'ㅇ' });
    press('ArrowLeft', { shiftKey: true, altKey: true });
    expect(ui.calls).toEqual(['step 1', 'step -1']);
  });

  it('Ctrl+Cmd+F toggles full screen and still reaches the page', () => {
    const ui = setUp();
    expect(press('KeyF', { ctrlKey: true, metaKey: true })).toEqual({ prevented: true, reachedPage: true });
    expect(ui.calls).toEqual(['toggleFullscreen']);
  });

  it.each([
    ['KeyO', { ctrlKey: true }],
    ['ArrowRight', { metaKey: true }],
    ['Equal', { ctrlKey: true }],
    ['KeyQ', {}],
  ])('leaves %s with %o to the page', (code, modifiers) => {
    const ui = setUp();
    expect(press(code, modifiers)).toEqual({ prevented: false, reachedPage: true });
    expect(ui.calls).toEqual([]);
  });

  it('while a surface is open over the book, only F11 and Ctrl+Cmd+F act on the reader', () => {
    const ui = setUp({ covered: true, zoomKeys: true });
    for (const code of ['ArrowRight', 'Space', 'Home', 'KeyO']) {
      expect(press(code)).toEqual({ prevented: false, reachedPage: true });
    }
    expect(press('Equal', { ctrlKey: true })).toEqual({ prevented: false, reachedPage: true });
    press('F11');
    press('KeyF', { ctrlKey: true, metaKey: true });
    expect(ui.calls).toEqual(['toggleFullscreen', 'toggleFullscreen']);
  });

  it('does nothing while the reader is not active', () => {
    const ui = setUp({ active: false });
    for (const code of ['ArrowRight', 'Space', 'F11', 'Escape']) {
      expect(press(code)).toEqual({ prevented: false, reachedPage: true });
    }
    expect(press('KeyF', { ctrlKey: true, metaKey: true }).prevented).toBe(false);
    expect(ui.calls).toEqual([]);
  });

  it('leaves typing in a text field to the field', () => {
    const ui = setUp();
    const field = ui.root.querySelector('[data-go-to-page-field]')!;
    for (const [code, key] of [['Digit3', '3'], ['KeyG', 'g'], ['Space', ' '], ['ArrowRight', 'ArrowRight'], ['Backspace', 'Backspace'], ['Home', 'Home']]) {
      expect(press(code, { key }, field)).toEqual({ prevented: false, reachedPage: true });
    }
    expect(ui.calls).toEqual([]);
  });

  it('still takes keys while the slider has the focus', () => {
    const ui = setUp();
    press('ArrowRight', {}, ui.slider);
    expect(ui.calls).toEqual(['step 1']);
  });
});

function wheel(target: Element, init: WheelEventInit & { wheelDeltaY?: number }) {
  const { wheelDeltaY, ctrlKey, ...rest } = init;
  const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...rest });
  // The DOM used in tests leaves modifiers and the legacy delta out of wheel events.
  if (wheelDeltaY !== undefined) Object.defineProperty(event, 'wheelDeltaY', { value: wheelDeltaY });
  if (ctrlKey) Object.defineProperty(event, 'ctrlKey', { value: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('reader wheel', () => {
  it.each([
    { name: 'a 3-line notch (120 px)', init: { deltaY: 3, deltaMode: WheelEvent.DOM_DELTA_LINE }, call: 'step 1' },
    { name: 'half a page (400 px)', init: { deltaY: -0.5, deltaMode: WheelEvent.DOM_DELTA_PAGE }, call: 'step -1' },
    { name: '50 px', init: { deltaY: 50 }, call: 'step 1' },
    { name: 'a classic notch of small delta', init: { deltaY: 4, wheelDeltaY: -120 }, call: 'step 1' },
    { name: 'a horizontal swipe to the right', init: { deltaX: 60, deltaY: 10 }, call: 'step 1' },
    { name: 'a horizontal swipe to the left', init: { deltaX: -60, deltaY: 59 }, call: 'step -1' },
  ])('$name turns at once', ({ init, call }) => {
    const ui = setUp();
    expect(wheel(ui.root, init)).toBe(true);
    expect(ui.calls).toEqual([call]);
  });

  it('a smooth legacy delta that is no multiple of 120 is not a notch', () => {
    const ui = setUp();
    wheel(ui.root, { deltaY: 4, wheelDeltaY: -12 });
    expect(ui.calls).toEqual([]);
  });

  it('one continuous trackpad swipe turns one spread however long it lasts', () => {
    vi.useFakeTimers();
    const ui = setUp();
    for (let i = 0; i < 60; i += 1) {
      wheel(ui.root, { deltaY: 10 });
      vi.advanceTimersByTime(16);
    }
    expect(ui.calls).toEqual(['step 1']);
  });

  it('a pause of more than 180 ms starts a new gesture', () => {
    vi.useFakeTimers();
    const ui = setUp();
    for (const delta of [-40, -40, -40]) wheel(ui.root, { deltaY: delta });
    vi.advanceTimersByTime(179);
    wheel(ui.root, { deltaY: -40 });
    vi.advanceTimersByTime(181);
    for (const delta of [-40, -40, -30]) wheel(ui.root, { deltaY: delta });
    expect(ui.calls).toEqual(['step -1']);
    wheel(ui.root, { deltaY: -10 });
    expect(ui.calls).toEqual(['step -1', 'step -1']);
  });

  it('small deltas in both directions cancel out', () => {
    vi.useFakeTimers();
    const ui = setUp();
    for (const delta of [40, 40, -40, 40, 30]) wheel(ui.root, { deltaY: delta });
    expect(ui.calls).toEqual([]);
  });

  it('a wheel with Ctrl is zoom, not a turn', () => {
    const ui = setUp();
    expect(wheel(ui.root, { deltaY: 100, ctrlKey: true })).toBe(true);
    expect(ui.calls).toEqual([]);
  });

  it.each([
    ['without a book', { book: false }, '[data-book-area]'],
    ['while a surface (the contents list, the overview) is open over the book', { covered: true }, '[data-book-area]'],
  ])('%s the wheel passes untouched', (_name, options, selector) => {
    const ui = setUp(options);
    expect(wheel(ui.root.querySelector(selector)!, { deltaY: 100 })).toBe(false);
    expect(ui.calls).toEqual([]);
  });
});

function click(target: Element, pressX: number, releaseX: number, button = 0) {
  target.dispatchEvent(new PointerEvent('pointerdown', { button, clientX: pressX, bubbles: true }));
  target.dispatchEvent(new PointerEvent('pointermove', { button, clientX: releaseX, bubbles: true }));
  target.dispatchEvent(new PointerEvent('pointerup', { button, clientX: releaseX, bubbles: true }));
}

describe('held keys and spinning wheels', () => {
  // `queued`: steps the reader has queued and not started (forward positive).
  it.each([
    { name: 'a repeated key while a step that way is queued adds none', queued: 1, act: () => press('ArrowRight', { repeat: true }), calls: [] },
    { name: 'a repeated key back while steps back are queued adds none', queued: -2, act: () => press('PageUp', { repeat: true }), calls: [] },
    { name: 'a repeated key with nothing queued steps', queued: 0, act: () => press('Space', { repeat: true }), calls: ['step 1'] },
    { name: 'a repeated key the other way still cancels a queued step', queued: 1, act: () => press('ArrowLeft', { repeat: true }), calls: ['step -1'] },
    { name: 'a plain press while a step is queued still queues', queued: 1, act: () => press('ArrowRight'), calls: ['step 1'] },
    { name: 'a wheel notch while a step that way is queued adds none', queued: 1, act: (root: Element) => wheel(root, { deltaY: 120 }), calls: [] },
    { name: 'a classic notch while a step that way is queued adds none', queued: 1, act: (root: Element) => wheel(root, { deltaY: 4, wheelDeltaY: -120 }), calls: [] },
    { name: 'a wheel notch the other way still cancels a queued step', queued: 1, act: (root: Element) => wheel(root, { deltaY: -120 }), calls: ['step -1'] },
    { name: 'a wheel notch with nothing queued steps', queued: 0, act: (root: Element) => wheel(root, { deltaY: 120 }), calls: ['step 1'] },
  ])('$name', ({ queued, act, calls }) => {
    const ui = setUp({ queued });
    act(ui.root);
    expect(ui.calls).toEqual(calls);
  });

  it('a repeated key that adds nothing is still used up', () => {
    setUp({ queued: 1 });
    expect(press('ArrowRight', { repeat: true })).toEqual({ prevented: true, reachedPage: false });
  });
});

describe('reader clicks', () => {
  it.each([
    { name: 'left half', x: 499, call: 'step -1' },
    { name: 'right half', x: 500, call: 'step 1' },
    { name: 'far left edge', x: 101, call: 'step -1' },
  ])('a click on the $name turns', ({ x, call }) => {
    const ui = setUp();
    click(ui.bookArea, x, x);
    expect(ui.calls).toEqual([call]);
  });

  it('the release point decides, even after the pointer moved', () => {
    const ui = setUp();
    click(ui.bookArea, 200, 800);
    expect(ui.calls).toEqual(['step 1']);
  });

  it('ignores other buttons, releases without a press, cancelled presses, and clicks without a book', () => {
    const ui = setUp();
    click(ui.bookArea, 200, 200, 2);
    ui.bookArea.dispatchEvent(new PointerEvent('pointerup', { button: 0, clientX: 200 }));
    ui.bookArea.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 200 }));
    ui.bookArea.dispatchEvent(new PointerEvent('pointercancel', { button: 0 }));
    ui.bookArea.dispatchEvent(new PointerEvent('pointerup', { button: 0, clientX: 200 }));
    expect(ui.calls).toEqual([]);
    const bookless = setUp({ book: false });
    click(bookless.bookArea, 200, 200);
    expect(bookless.calls).toEqual([]);
  });
});

describe('reader slider', () => {
  it('dragging changes only the label; the release jumps and gives up the focus', () => {
    const ui = setUp();
    ui.slider.focus();
    ui.slider.value = '3';
    ui.slider.dispatchEvent(new Event('input'));
    expect(ui.pageLabel.textContent).toBe('6-7 / 9쪽');
    expect(ui.calls).toEqual([]);
    ui.slider.dispatchEvent(new Event('change'));
    expect(ui.calls).toEqual(['goToSpread 3']);
    expect(document.activeElement).not.toBe(ui.slider);
  });
});

describe('a book read from right to left', () => {
  // Arrows, clicks and sideways swipes go towards a side of the book: the left one is forward.
  // Reading keys and the upright wheel keep their meaning.
  it.each<[string, (root: Element, bookArea: Element) => void, string[]]>([
    ['ArrowLeft', () => press('ArrowLeft'), ['step 1']],
    ['KeyA', () => press('KeyA'), ['step 1']],
    ['ArrowRight', () => press('ArrowRight'), ['step -1']],
    ['KeyD', () => press('KeyD'), ['step -1']],
    ['PageDown', () => press('PageDown'), ['step 1']],
    ['Space', () => press('Space'), ['step 1']],
    ['PageUp', () => press('PageUp'), ['step -1']],
    ['Home', () => press('Home'), ['goToSpread 0']],
    ['a click on the left half', (_root, area) => click(area, 200, 200), ['step 1']],
    ['a click on the right half', (_root, area) => click(area, 800, 800), ['step -1']],
    ['a wheel notch down', (root) => wheel(root, { deltaY: 120 }), ['step 1']],
    ['a swipe of the hand to the right', (root) => wheel(root, { deltaX: -120 }), ['step 1']],
    ['a swipe of the hand to the left', (root) => wheel(root, { deltaX: 120 }), ['step -1']],
  ])('%s', (_name, act, calls) => {
    const ui = setUp({ isRightToLeft: true });
    act(ui.root, ui.bookArea);
    expect(ui.calls).toEqual(calls);
  });

  it('a sideways swipe of small deltas turns once, towards the hand', () => {
    vi.useFakeTimers();
    const ui = setUp({ isRightToLeft: true });
    for (let i = 0; i < 20; i++) wheel(ui.root, { deltaX: -10 });
    expect(ui.calls).toEqual(['step 1']);
  });
});

