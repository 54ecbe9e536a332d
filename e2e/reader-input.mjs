// e2e/reader-input.mjs — keys and pointer drags sent to the reader through WebDriver actions.

export const CONTROL = '\uE009';
export const ARROW_LEFT = '\uE012';
export const ARROW_RIGHT = '\uE014';

/** Presses and releases each key in turn. */
export const keys = (app, ...values) =>
  app.driver.perform([
    {
      type: 'key',
      id: 'keyboard',
      actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]),
    },
  ]);

/** Ctrl with `value` pressed `times` times in a row. */
export const zoomKey = (app, value, times = 1) =>
  app.driver.perform([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: CONTROL },
        ...Array.from({ length: times }, () => [{ type: 'keyDown', value }, { type: 'keyUp', value }]).flat(),
        { type: 'keyUp', value: CONTROL },
      ],
    },
  ]);

/** A press of the primary mouse button at `from`, moved to `to` and released there (window pixels). */
export function drag(app, from, to) {
  return app.driver.perform([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: from.x, y: from.y },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), duration: 50 },
        { type: 'pointerMove', x: to.x, y: to.y, duration: 50 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
}
