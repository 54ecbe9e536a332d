// A jump in the real application, to pages that take long to draw: from the moment the label names
// the new spread, each side shows blank paper of its page, or the page's thumbnail when the overview
// made one, and nothing of the spread left behind, until the pages are drawn. The book's pages are
// solid colours, so the colours of a screenshot tell which pages it shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { RunningApp } from './harness.js';
import { openColouredBook } from './open-coloured-book.mjs';
import { PAGE_COLOURS, pageOfColour } from './page-turn-book.mjs';
import { bookArea, press } from './reader-input.js';
import { spreadShown, waitForSpread } from './reader-state.js';

const PAGES = 300;
const WHITE = [255, 255, 255];

/** The index in PAGE_COLOURS of a page's colour, as pageOfColour tells it. */
const colourOf = (page) => page % PAGE_COLOURS.length;

/** How many pixels of the book area of a screenshot show each of the given pages' colours. */
function pagePixels(path, area, pages) {
  const byColour = new Map();
  for (const pixel of RunningApp.pixels(path, area)) {
    const colour = pageOfColour(pixel);
    byColour.set(colour, (byColour.get(colour) ?? 0) + 1);
  }
  return Object.fromEntries(pages.map((page) => [page, byColour.get(colourOf(page)) ?? 0]));
}

/**
 * Takes a screenshot as soon as the label says `label`, and what the reader showed right after it:
 * the sides are still waiting for their pages when neither surface is drawn.
 */
async function screenshotWhileWaiting(app, label, name) {
  await app.waitFor((wanted) => document.querySelector('[data-page-label]').textContent === wanted, [label], { timeout: 10000 });
  await app.framesDrawn();
  const path = await app.screenshot(name);
  const { drawn } = await app.execute(spreadShown, false);
  return { path, waiting: !drawn.left && !drawn.right };
}

test('a jump shows the new pages as blank paper or as their thumbnails until they are drawn, never the spread it left', async (t) => {
  // Spread 50 holds pages 99 and 100, spread 46 pages 91 and 92; each of them takes long to draw.
  const app = await openColouredBook(t, { pages: PAGES, withReducedMotion: true, heavyPages: [91, 92, 99, 100] });
  const area = await bookArea(app);

  // The slider let go at spread 50, far from the cover shown (page 0).
  await app.execute(() => {
    const slider = document.querySelector('[data-page-slider]');
    slider.value = '50';
    slider.dispatchEvent(new Event('change'));
  });
  const paper = await screenshotWhileWaiting(app, `100-101 / ${PAGES}쪽`, 'jump-paper');
  t.diagnostic(`screenshot: ${paper.path}`);
  assert.ok(paper.waiting, 'the pages were drawn before the screenshot: nothing of the wait was seen');
  assert.deepEqual(pagePixels(paper.path, area, [0]), { 0: 0 }, 'the cover left behind shows under the new label');
  const middle = { x: area.x + area.width / 2, y: area.y + area.height * 0.7 };
  for (const x of [middle.x - area.width / 8, middle.x + area.width / 8]) {
    assert.deepEqual(RunningApp.pixel(paper.path, Math.round(x), Math.round(middle.y)), WHITE);
  }
  await waitForSpread(app, `100-101 / ${PAGES}쪽`, { pages: [99, 100].map(colourOf), timeout: 120000 });

  // The overview draws the thumbnails of the spreads near the shown one; a spread chosen there shows
  // its pages' thumbnails until its pages are drawn.
  await press(app, 'o');
  await app.waitFor(() => [91, 92].every((page) => document.querySelector(`[data-overview-page="${page}"] canvas`)?.width > 0), [], {
    timeout: 120000,
  });
  await press(app, 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'Enter');
  const thumbnails = await screenshotWhileWaiting(app, `92-93 / ${PAGES}쪽`, 'jump-thumbnails');
  t.diagnostic(`screenshot: ${thumbnails.path}`);
  assert.ok(thumbnails.waiting, 'the pages were drawn before the screenshot: nothing of the wait was seen');
  const shown = pagePixels(thumbnails.path, area, [91, 92, 99, 100]);
  assert.deepEqual([shown[99], shown[100]], [0, 0], 'the spread left behind shows under the new label');
  assert.ok(shown[91] > 0 && shown[92] > 0, `the thumbnails of the new pages show: ${JSON.stringify(shown)}`);
  await waitForSpread(app, `92-93 / ${PAGES}쪽`, { pages: [91, 92].map(colourOf), timeout: 120000 });
});
