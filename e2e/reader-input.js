// e2e/reader-input.js — input to the reader as the user gives it (keys, clicks, drags, wheel),
// through WebDriver, and the stored record the reader writes.
import { setTimeout as sleep } from 'node:timers/promises';

/** WebDriver key values by the physical key the reader listens to. */
export const KEYS = {
  ArrowRight: '\uE014',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowDown: '\uE015',
  Home: '\uE011',
  End: '\uE010',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  Space: '\uE00D',
  Backspace: '\uE003',
  Escape: '\uE00C',
  Enter: '\uE007',
  Tab: '\uE004',
  Control: '\uE009',
  F11: '\uE03B',
  KeyD: 'd',
  KeyA: 'a',
};

/** Presses and releases each key in turn: a name in KEYS, or a character. */
export function press(app, ...keys) {
  const actions = keys.flatMap((key) => {
    const value = KEYS[key] ?? key;
    return [{ type: 'keyDown', value }, { type: 'keyUp', value }];
  });
  return app.driver.perform([{ type: 'key', id: 'keyboard', actions }]);
}

/** Ctrl with the character `value` pressed `times` times in a row. */
export function zoomKey(app, value, times = 1) {
  const presses = Array.from({ length: times }, () => [{ type: 'keyDown', value }, { type: 'keyUp', value }]).flat();
  const actions = [{ type: 'keyDown', value: KEYS.Control }, ...presses, { type: 'keyUp', value: KEYS.Control }];
  return app.driver.perform([{ type: 'key', id: 'keyboard', actions }]);
}

/** One run of mouse actions (window pixels). */
function mouse(app, actions) {
  return app.driver.perform([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
}

export function clickAt(app, x, y) {
  return mouse(app, [
    { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}

/** A press of the primary mouse button at `from`, moved to `to` and released there (window pixels). */
export function drag(app, from, to) {
  return mouse(app, [
    { type: 'pointerMove', x: from.x, y: from.y },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), duration: 50 },
    { type: 'pointerMove', x: to.x, y: to.y, duration: 50 },
    { type: 'pointerUp', button: 0 },
  ]);
}

// WebKit treats the scroll deltas of a wheel source as a running total (each event carries the
// difference from the total before), and releasing the source scrolls back by the total. So each
// app keeps one wheel source, is sent totals, and the tests bring the totals back to 0 before any
// other action releases the sources.
const wheelTotals = new WeakMap();

/** The summed deltas sent to the app's wheel source so far. */
export function wheelTotal(app) {
  return wheelTotals.get(app) ?? { deltaX: 0, deltaY: 0 };
}

export function wheelAt(app, x, y, { deltaX = 0, deltaY = 0 }) {
  const before = wheelTotal(app);
  const total = { deltaX: before.deltaX + deltaX, deltaY: before.deltaY + deltaY };
  wheelTotals.set(app, total);
  return app.driver.command('POST', '/actions', {
    actions: [
      {
        type: 'wheel',
        id: 'wheel',
        actions: [{ type: 'scroll', x: Math.round(x), y: Math.round(y), ...total, origin: 'viewport' }],
      },
    ],
  });
}

/** A click on the middle of the first element that matches `selector` and holds `text`, if given. */
export async function clickOn(app, selector, text = null) {
  const rect = await app.execute(
    (selector, text) =>
      [...document.querySelectorAll(selector)].find((element) => text === null || element.textContent.includes(text)).getBoundingClientRect().toJSON(),
    selector,
    text,
  );
  await clickAt(app, rect.x + rect.width / 2, rect.y + rect.height / 2);
}

export function bookArea(app) {
  return app.execute(() => document.querySelector('[data-book-area]').getBoundingClientRect().toJSON());
}

/** The stored record of a book, once the store has written what the reader changed. */
export async function storedBook(app, path, until = () => true, { timeout = 5000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const text = app.libraryText();
    const book = text && JSON.parse(text).books.find((record) => record.path === path);
    if (book && until(book)) return book;
    if (Date.now() > deadline) throw new Error(`library.json never held the wanted record of ${path}: ${text}`);
    await sleep(100);
  }
}
