// e2e/reader-state.js — what the reader shows, as the tests read it in the page, and waiting for a
// spread to be shown.
import { setTimeout as sleep } from 'node:timers/promises';
import { pageOfColour } from './page-turn-book.mjs';

/** What the reader shows; runs in the page (pass it to `execute`). */
export function readerState() {
  const q = (selector) => document.querySelector(selector);
  const message = q('[data-reader-message]');
  const slider = q('[data-page-slider]');
  const toggle = q('[data-cover-toggle]');
  const size = (canvas) => [canvas.width, canvas.height];
  return {
    shown: !q('[data-view="reader"]').hidden,
    label: q('[data-page-label]').textContent,
    message: message.hidden ? null : message.textContent,
    title: q('[data-reader-title]').textContent,
    slider: { value: Number(slider.value), max: Number(slider.max), disabled: slider.disabled },
    single: q('[data-sheet]').classList.contains('is-single'),
    toggle: toggle.hidden ? null : { text: toggle.textContent, pressed: toggle.getAttribute('aria-pressed') },
    spine: !q('[data-sheet]').hidden && getComputedStyle(q('.spine')).display !== 'none',
    left: size(q('[data-page="left"]')),
    right: size(q('[data-page="right"]')),
    turning: !q('[data-flipper]').hidden,
  };
}

/**
 * The spread as the reader shows it; runs in the page. With `withColours`, each side's colour at the
 * middle of its width and 70 % of its height, null for an empty side (the coloured book's pages).
 */
export function spreadShown(withColours) {
  const q = (selector) => document.querySelector(selector);
  const sides = ['left', 'right'].map((side) => [side, q(`[data-page="${side}"]`)]);
  const colour = (surface) =>
    surface.width === 0
      ? null
      : Array.from(surface.getContext('2d').getImageData(surface.width / 2, surface.height * 0.7, 1, 1).data);
  return {
    label: q('[data-page-label]').textContent,
    turning: !q('[data-flipper]').hidden,
    drawn: Object.fromEntries(sides.map(([side, surface]) => [side, surface.width > 0])),
    colours: withColours ? Object.fromEntries(sides.map(([side, surface]) => [side, colour(surface)])) : null,
  };
}

/**
 * Waits until the reader shows the spread labelled `label`, no page turning, with the wanted
 * `sides` ({left, right}: true drawn, false empty) and, for the coloured book, the wanted `pages`
 * ([left, right] page indices, null for an empty side).
 */
export async function waitForSpread(app, label, { sides = {}, pages = null, timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout;
  let shown;
  for (;;) {
    try {
      shown = await app.execute(spreadShown, pages !== null);
      if (pages) shown.pages = [shown.colours.left, shown.colours.right].map(pageOfColour);
      const landed = shown.label === label && !shown.turning;
      const drawn = Object.entries(sides).every(([side, wanted]) => shown.drawn[side] === wanted);
      if (landed && drawn && (!pages || shown.pages.every((page, i) => page === pages[i]))) return;
    } catch (error) {
      shown = error;
    }
    if (Date.now() > deadline) {
      const wanted = JSON.stringify({ label, sides, pages });
      throw new Error(`waiting for ${wanted}, the reader shows ${JSON.stringify(shown)}\nreader: ${JSON.stringify(await app.execute(readerState))}`);
    }
    await sleep(50);
  }
}
