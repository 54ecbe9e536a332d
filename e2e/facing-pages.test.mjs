// Facing pages of different shapes in the real application: an A4 page beside a Letter page is drawn
// at the same height, the two meeting at the spine, the sheet as wide as both; zoomed and moved to
// its corners, the book area shows pages and nothing beside them, also once the pages are sharpened.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { RunningApp } from './harness.js';
import { openColouredBook } from './open-coloured-book.mjs';
import { pageOfColour } from './page-turn-book.mjs';
import { drag, press, zoomKey } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

const A4 = [595.28, 841.89];
const LETTER = [612, 792];
/** Pages 2 and 3 (indices 1 and 2) of the coloured book; the others are 420 × 595 pt. */
const SIZES = { 1: A4, 2: LETTER };
const aspect = ([width, height]) => width / height;

/** Where the book area, the sheet, the spine and the two pages lie in the window; runs in the page. */
function facingPages() {
  const rect = (selector) => {
    const { left, top, right, bottom, width, height } = document.querySelector(selector).getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  return {
    area: rect('[data-book-area]'),
    sheet: rect('[data-sheet]'),
    spine: rect('.spine'),
    left: rect('[data-page="left"]'),
    right: rect('[data-page="right"]'),
    heights: ['left', 'right'].map((side) => document.querySelector(`[data-page="${side}"]`).height),
  };
}

const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} against ${b}`);

/** The pages show on both sides of the spine at one height and meet there; the sheet is both together. */
function assertFacing({ sheet, spine, left, right }, what) {
  const shown = JSON.stringify({ sheet, spine, left, right });
  for (const page of [left, right]) {
    near(page.top, sheet.top, 0.5, `${what}: top ${shown}`);
    near(page.height, sheet.height, 0.5, `${what}: height ${shown}`);
  }
  near(left.right, right.left, 0.5, `${what}: the pages meet ${shown}`);
  near(spine.left + spine.width / 2, left.right, 0.5, `${what}: the spine lies between them ${shown}`);
  near(left.left, sheet.left, 1, `${what}: the left page starts the sheet ${shown}`);
  near(right.right, sheet.right, 1, `${what}: the right page ends it ${shown}`);
  near(left.width / left.height, aspect(A4), 0.003, `${what}: A4 keeps its shape ${shown}`);
  near(right.width / right.height, aspect(LETTER), 0.003, `${what}: Letter keeps its shape ${shown}`);
}

/**
 * In the page: from `window.leafRecord.start()` to `stop()`, records every step the turning leaf makes
 * while it is shown: its side, its own width ÷ height (unscaled), its height against the sheet's and
 * its spine edge against the spine's middle.
 */
function recordLeaf() {
  const q = (selector) => document.querySelector(selector);
  const flipper = q('[data-flipper]');
  let frames = null;
  new MutationObserver(() => {
    if (!frames || flipper.hidden) return;
    const side = flipper.classList.contains('is-right') ? 'right' : 'left';
    const leaf = flipper.getBoundingClientRect();
    const spine = q('.spine').getBoundingClientRect();
    const { width, height } = getComputedStyle(flipper);
    frames.push({
      side,
      shape: parseFloat(width) / parseFloat(height),
      height: leaf.height - q('[data-sheet]').getBoundingClientRect().height,
      spineEdge: (side === 'right' ? leaf.left : leaf.right) - (spine.left + spine.width / 2),
    });
  }).observe(flipper, { attributes: true, attributeFilter: ['hidden', 'class', 'style'] });
  window.leafRecord = {
    start() {
      frames = [];
    },
    stop() {
      const result = frames;
      frames = null;
      return result;
    },
  };
}

/** The page shown at a point of a screenshot, or `unknown …` for a colour of no page. */
const pageAt = (png, x, y) => pageOfColour(RunningApp.pixel(png, Math.round(x), Math.round(y)));

test('an A4 page beside a Letter page: one height, meeting at the spine; zoomed, only pages fill the view', async (t) => {
  const app = await openColouredBook(t, { sizes: SIZES });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });

  const shown = await app.execute(facingPages);
  assertFacing(shown, 'unzoomed');
  const { area, sheet, left, right } = shown;
  const fitsHeight = Math.abs(sheet.height - area.height) < 0.5;
  assert.ok(fitsHeight || Math.abs(sheet.width - area.width) < 0.5, `the sheet fits the area: ${JSON.stringify(shown)}`);
  near(sheet.left - area.left, area.right - sheet.right, 0.5, 'the sheet is centred');

  // What is drawn: each page up to its outer edge and up to the spine, the reader's background beyond.
  const png = await app.screenshot('facing-pages-a4-letter');
  t.diagnostic(`screenshot: ${png}`);
  const y = sheet.top + sheet.height * 0.7;
  assert.deepEqual(
    [left.left + 3, left.right - 6, right.left + 6, right.right - 3].map((x) => pageAt(png, x, y)),
    [1, 1, 2, 2],
  );
  for (const x of [sheet.left - 3, sheet.right + 3]) assert.match(String(pageAt(png, x, y)), /^unknown/);

  // Zoomed to 305 % and dragged as far as it goes each way: the area's corners show pages.
  await zoomKey(app, '=', 5);
  await app.waitFor(() => document.querySelector('[data-zoom-label]').textContent === '305%');
  const middle = { x: Math.round(area.left + area.width / 2), y: Math.round(area.top + area.height / 2) };
  const reach = { x: Math.round(area.width / 2 - 10), y: Math.round(area.height / 2 - 10) };
  for (const [name, sign] of [['top-left', 1], ['bottom-right', -1]]) {
    for (let drags = 0; drags < 6; drags += 1) {
      await drag(app, middle, { x: middle.x + sign * reach.x, y: middle.y + sign * reach.y });
    }
    const zoomed = await app.execute(facingPages);
    assertFacing(zoomed, `zoomed to the ${name}`);
    const edge = sign > 0 ? ['left', 'top'] : ['right', 'bottom'];
    const page = sign > 0 ? zoomed.left : zoomed.right;
    // A page is rendered a whole number of pixels wide, rounded down: its outer edge may fall short by one.
    near(page[edge[0]], area[edge[0]], 1, `the ${name} page's side stops at the area's`);
    near(page[edge[1]], area[edge[1]], 0.5, `the ${name} page's end stops at the area's`);
    const zoomedPng = await app.screenshot(`facing-pages-zoomed-${name}`);
    const corners = [
      [area.left + 2, area.top + 2],
      [area.right - 3, area.top + 2],
      [area.left + 2, area.bottom - 3],
      [area.right - 3, area.bottom - 3],
    ];
    for (const [x, y] of corners) assert.equal(typeof pageAt(zoomedPng, x, y), 'number', `a page at ${x}, ${y}`);
  }

  // Sharpened at the zoom's resolution, the pages keep their places.
  await app.waitFor(() => document.querySelector('[data-page="right"]').height > 3000, [], { timeout: 20000 });
  const sharp = await app.execute(facingPages);
  assertFacing(sharp, 'sharpened');
  assert.deepEqual(sharp.heights, [3052, 3052]);

  // Turning on to pages 4-5 (420 × 595 pt) and back, unzoomed: the leaf has the shape of the page it
  // shows, the sheet's height, and turns about the spine.
  await zoomKey(app, '0');
  await app.execute(recordLeaf);
  const turns = [
    { key: 'ArrowRight', label: '4-5 / 12쪽', pages: [3, 4], sides: ['right', 'left'] },
    { key: 'ArrowLeft', label: '2-3 / 12쪽', pages: [1, 2], sides: ['left', 'right'] },
  ];
  for (const { key, label, pages, sides } of turns) {
    await app.execute(() => window.leafRecord.start());
    await press(app, key);
    await waitForSpread(app, label, { pages });
    const frames = await app.execute(() => window.leafRecord.stop());
    const sidesSeen = frames.map(({ side }) => side).filter((side, i, all) => side !== all[i - 1]);
    assert.deepEqual(sidesSeen, sides, `turning to ${label}: ${JSON.stringify(frames)}`);
    for (const frame of frames) {
      const wanted = frame.side === 'right' ? aspect(LETTER) : aspect([420, 595]);
      near(frame.shape, wanted, 0.003, `the leaf's shape ${JSON.stringify(frame)}`);
      near(frame.height, 0, 0.5, `the leaf's height ${JSON.stringify(frame)}`);
      near(frame.spineEdge, 0, 0.5, `the leaf's spine edge ${JSON.stringify(frame)}`);
    }
  }
});
