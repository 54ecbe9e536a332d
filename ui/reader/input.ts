// reader/input.ts — turns keys, wheel and trackpad swipes, clicks on the book and the page slider into
// the reader's own operations. Layout and progress are the reader's business, not decided here.
import type { KeyOwner } from '../key-owner';
import type { ReaderZoom } from './reader';
import { spreadCount, spreadLabel, stepTowards, type SpreadModel } from './spread';

/** A wheel event of at least this many pixels turns a spread at once. */
const WHEEL_TURN_PX = 50;
/** Small wheel deltas of one trackpad gesture turn a spread once they add up to this. */
const GESTURE_TURN_PX = 120;
/** Quiet time after which the next small wheel delta starts a new gesture. */
const GESTURE_END_MS = 180;
const PIXELS_PER_LINE = 40;
const PIXELS_PER_PAGE = 800;
/** A legacy vertical wheel delta that is a multiple of this comes from a classic wheel notch. */
const LEGACY_NOTCH = 120;

/** What the input drives: the reader's navigation and its zoom. */
export interface ReaderInputTarget {
  isActive(): boolean;
  hasBook(): boolean;
  spreadModel(): SpreadModel;
  /** Steps queued but not started: positive forward, negative back. */
  queuedSteps(): number;
  step(direction: 1 | -1): void;
  goToSpread(spread: number): void;
  toggleFullscreen(wanted?: boolean): void;
  /** Puts a field for a page number in place of the page label. */
  openGoToPage(): void;
  /** Opens or closes the book's contents, if it has any. */
  toggleContents(): void;
  toggleOverview(): void;
  /** A surface (the overview, a list, a menu, a field) is open over the book, which then gets no input. */
  isCovered(): boolean;
  readonly zoom: ReaderZoom;
}

export interface ReaderInputElements {
  /** The reader screen: wheel events anywhere on it turn pages. */
  root: HTMLElement;
  bookArea: HTMLElement;
  slider: HTMLInputElement;
  pageLabel: HTMLElement;
}

/** Keys that step in reading order, whichever way the book reads. */
const STEP_KEYS: Record<string, 1 | -1> = {
  PageDown: 1,
  Space: 1,
  PageUp: -1,
  Backspace: -1,
};

/** Keys that step towards a side of the book: +1 the right, −1 the left. */
const SIDE_KEYS: Record<string, 1 | -1> = {
  ArrowRight: 1,
  KeyD: 1,
  ArrowLeft: -1,
  KeyA: -1,
};

const KEY_ACTIONS: Record<string, (target: ReaderInputTarget) => void> = {
  Home: (target) => target.goToSpread(0),
  End: (target) => target.goToSpread(spreadCount(target.spreadModel()) - 1),
  Escape: (target) => target.toggleFullscreen(false),
  KeyG: (target) => target.openGoToPage(),
  KeyT: (target) => target.toggleContents(),
  KeyO: (target) => target.toggleOverview(),
};

/** Pixels per unit of the event's delta. */
function wheelUnit(event: WheelEvent): number {
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return PIXELS_PER_LINE;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return PIXELS_PER_PAGE;
  return 1;
}

/** WebKit still reports the legacy `wheelDeltaY`, a multiple of 120 for each notch of a classic wheel. */
function isClassicNotch(event: WheelEvent): boolean {
  const legacy = (event as WheelEvent & { wheelDeltaY?: number }).wheelDeltaY;
  return typeof legacy === 'number' && legacy !== 0 && legacy % LEGACY_NOTCH === 0;
}

/**
 * A step from a source that fires faster than turns run (key auto-repeat, a free-spinning wheel):
 * while a step that way is still queued it adds nothing, so the book stops soon after the input does.
 */
function stepUnlessQueued(target: ReaderInputTarget, direction: 1 | -1): void {
  if (Math.sign(target.queuedSteps()) !== direction) target.step(direction);
}

/**
 * The book's keys, given by the key owner while no surface is open over the book: turns, jumps, the
 * ways around the book, zoom (with Ctrl or Cmd) and leaving full screen.
 */
function bookKey(target: ReaderInputTarget, event: KeyboardEvent): boolean {
  if (!target.isActive()) return false;
  if (event.ctrlKey || event.metaKey) return target.zoom.handleKey(event);
  const side = SIDE_KEYS[event.code];
  const direction = side === undefined ? STEP_KEYS[event.code] : stepTowards(target.spreadModel(), side);
  const action = KEY_ACTIONS[event.code];
  if (direction === undefined && !action) return false;
  if (direction === undefined) action(target);
  else if (event.repeat) stepUnlessQueued(target, direction);
  else target.step(direction);
  return true;
}

/** Full screen's keys act whatever is open over the book; Ctrl+Cmd+F goes on to the window's keys. */
function fullscreenKey(target: ReaderInputTarget, event: KeyboardEvent): boolean {
  if (!target.isActive()) return false;
  if (event.ctrlKey && event.metaKey && event.code === 'KeyF') {
    event.preventDefault();
    target.toggleFullscreen();
    return false;
  }
  if (event.code !== 'F11' || event.ctrlKey || event.metaKey) return false;
  target.toggleFullscreen();
  return true;
}

/** Installs the reader's handlers for the life of the page; they are never removed. */
export function installReaderInput(target: ReaderInputTarget, elements: ReaderInputElements, keys: KeyOwner): void {
  const { root, bookArea, slider, pageLabel } = elements;
  // A plain press on the book area that may end as a click turn.
  let clickArmed = false;
  // The current trackpad gesture: its summed small deltas, and whether it has turned a spread.
  let wheelAccum = 0;
  let wheelLocked = false;
  let gestureTimer: ReturnType<typeof setTimeout> | undefined;

  keys.addScreenKeys((event) => bookKey(target, event));
  keys.addWindowKeys((event) => fullscreenKey(target, event));

  root.addEventListener(
    'wheel',
    (event) => {
      if (!target.hasBook() || target.isCovered()) return;
      event.preventDefault();
      const unit = wheelUnit(event);
      if (event.ctrlKey || event.metaKey) {
        target.zoom.handleWheel(event, unit);
        return;
      }
      // A sideways swipe moves towards the side the hand goes to; an upright one reads on.
      const sideways = Math.abs(event.deltaX) > Math.abs(event.deltaY);
      const readingSign = sideways ? stepTowards(target.spreadModel(), 1) : 1;
      const delta = (sideways ? event.deltaX : event.deltaY) * unit * readingSign;
      if (delta === 0) return;
      if (Math.abs(delta) >= WHEEL_TURN_PX || isClassicNotch(event)) {
        stepUnlessQueued(target, delta > 0 ? 1 : -1);
        return;
      }
      clearTimeout(gestureTimer);
      gestureTimer = setTimeout(() => {
        wheelLocked = false;
        wheelAccum = 0;
      }, GESTURE_END_MS);
      if (wheelLocked) return;
      wheelAccum += delta;
      if (Math.abs(wheelAccum) >= GESTURE_TURN_PX) {
        target.step(wheelAccum > 0 ? 1 : -1);
        wheelAccum = 0;
        wheelLocked = true;
      }
    },
    { passive: false },
  );

  bookArea.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !target.hasBook()) return;
    if (target.zoom.isZoomed()) target.zoom.startPan(event);
    else clickArmed = true;
  });
  bookArea.addEventListener('pointermove', (event) => {
    if (target.zoom.isPanning()) target.zoom.movePan(event);
  });
  bookArea.addEventListener('pointerup', (event) => {
    if (event.button !== 0 || !target.hasBook()) return;
    if (target.zoom.isPanning()) {
      target.zoom.endPan();
      clickArmed = false;
      return;
    }
    if (!clickArmed || target.zoom.isZoomed()) return;
    clickArmed = false;
    const area = bookArea.getBoundingClientRect();
    target.step(stepTowards(target.spreadModel(), event.clientX - area.left < area.width / 2 ? -1 : 1));
  });
  const cancelPress = () => {
    if (target.zoom.isPanning()) target.zoom.endPan();
    clickArmed = false;
  };
  bookArea.addEventListener('pointercancel', cancelPress);
  bookArea.addEventListener('lostpointercapture', cancelPress);

  slider.addEventListener('input', () => {
    if (target.hasBook()) pageLabel.textContent = spreadLabel(target.spreadModel(), Number(slider.value));
  });
  slider.addEventListener('change', () => {
    target.goToSpread(Number(slider.value));
    slider.blur();
  });
}
