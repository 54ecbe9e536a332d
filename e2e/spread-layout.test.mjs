// How a book is laid out beyond plain pairs, in the real application: a wide page filling the sheet,
// a pairing break set from the "보기" menu and kept in library.json, and a book read from right to
// left turned by every input. The coloured book's pages are solid colours, so a pixel tells a page.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { openColouredBook } from './open-coloured-book.mjs';
import { pageOfColour } from './page-turn-book.mjs';
import { bookArea, clickAt, press, storedBook, wheelAt } from './reader-input.js';
import { readerState, waitForSpread } from './reader-state.js';

const bookPath = (app) => join(app.dirs.files, 'colours.pdf');

/** Chooses an item of the "보기" menu with the mouse, the menu being opened first. */
async function chooseViewItem(app, item) {
  await app.driver.click(await app.driver.find('[data-view-menu-button]'));
  await app.driver.click(await app.driver.find(item));
}

/** The sheet and the left page surface as laid out in the window, and whether the sheet is wide. */
function sheetLayout() {
  const rect = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
  const sheet = document.querySelector('[data-sheet]');
  const left = document.querySelector('[data-page="left"]');
  return { isWide: sheet.classList.contains('is-wide'), sheet: rect('[data-sheet]'), left: rect('[data-page="left"]'), aspect: left.width / left.height };
}

test('a wide page in the middle fills the sheet and the pairs after it start on the left', async (t) => {
  const app = await openColouredBook(t, { pages: 8, widePages: [3], withReducedMotion: true });
  // The pages are measured once, after the first spread, and kept in the record.
  assert.deepEqual((await storedBook(app, bookPath(app), (book) => 'widePages' in book)).widePages, [3]);
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [1, 2] });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '4 / 8쪽', { sides: { left: true, right: false }, pages: [3, null] });
  const layout = await app.execute(sheetLayout);
  assert.equal(layout.isWide, true);
  assert.equal(layout.left.width, layout.sheet.width, 'the wide page surface spans the sheet');
  assert.ok(Math.abs(layout.aspect - 840 / 595) < 0.01, `drawn at its own proportions: ${layout.aspect}`);
  assert.equal((await app.execute(readerState)).spine, false);
  t.diagnostic(`screenshot: ${await app.screenshot('spread-layout-wide-page')}`);
  await press(app, 'ArrowRight');
  await waitForSpread(app, '5-6 / 8쪽', { pages: [4, 5] });
  assert.equal((await app.execute(sheetLayout)).isWide, false);
  await press(app, 'ArrowLeft');
  await waitForSpread(app, '4 / 8쪽', { pages: [3, null] });
});

test('a pairing break moves the pairs on from the shown spread, survives a restart and is undone from the keyboard', async (t) => {
  const app = await openColouredBook(t, { pages: 8, withReducedMotion: true });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [1, 2] });
  await chooseViewItem(app, '[data-pairing-break]');
  await waitForSpread(app, '2 / 8쪽', { sides: { left: true, right: false }, pages: [1, null] });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '3-4 / 8쪽', { pages: [2, 3] });
  const stored = await storedBook(app, bookPath(app), (book) => book.lastPage === 2);
  assert.deepEqual(stored.pairingBreaks, [1]);

  await app.restart();
  await waitForSpread(app, '3-4 / 8쪽', { pages: [2, 3] });
  await press(app, 'ArrowLeft');
  await waitForSpread(app, '2 / 8쪽', { pages: [1, null] });
  const checked = () => document.querySelector('[data-pairing-break]').getAttribute('aria-checked');
  assert.equal(await app.execute(checked), 'true');

  // From the keyboard: the menu button takes the focus, Enter opens the menu on its first item.
  await app.execute(() => document.querySelector('[data-view-menu-button]').focus());
  await press(app, 'Enter');
  await press(app, 'Enter');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [1, 2] });
  assert.equal(await app.execute(checked), 'false');
  assert.equal((await storedBook(app, bookPath(app), (book) => book.pairingBreaks?.length === 0)).lastPage, 1);
});

test('a book read from right to left turns by ←, the left half and a swipe, and its slider runs the other way', async (t) => {
  const app = await openColouredBook(t, { pages: 8, withReducedMotion: true });
  await chooseViewItem(app, '[data-right-to-left]');
  // The cover stands alone on the left; the slider's first spread is at its right end.
  await waitForSpread(app, '1 / 8쪽', { sides: { left: true, right: false }, pages: [0, null] });
  const slider = async () => (await app.execute(readerState)).slider;
  assert.deepEqual(await slider(), { value: 0, max: 4, disabled: false });
  assert.equal((await storedBook(app, bookPath(app), (book) => book.isRightToLeft === true)).isRightToLeft, true);

  await press(app, 'ArrowLeft');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [2, 1] });
  assert.equal((await slider()).value, 1);
  const area = await bookArea(app);
  const middleY = area.top + area.height / 2;
  await clickAt(app, area.left + area.width * 0.1, middleY);
  await waitForSpread(app, '4-5 / 8쪽', { pages: [4, 3] });
  t.diagnostic(`screenshot: ${await app.screenshot('spread-layout-right-to-left')}`);
  await clickAt(app, area.left + area.width * 0.9, middleY);
  await waitForSpread(app, '2-3 / 8쪽', { pages: [2, 1] });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '1 / 8쪽', { pages: [0, null] });

  // A swipe follows the hand: moving it to the right (negative sideways deltas) brings the next spread.
  for (let i = 0; i < 30; i += 1) await wheelAt(app, area.left + 100, middleY, { deltaX: -8 });
  await waitForSpread(app, '2-3 / 8쪽', { pages: [2, 1] });
  await new Promise((resolve) => setTimeout(resolve, 300));
  for (let i = 0; i < 30; i += 1) await wheelAt(app, area.left + 100, middleY, { deltaX: 8 });
  await waitForSpread(app, '1 / 8쪽', { pages: [0, null] });

  // Reading keys keep their meaning.
  await press(app, 'PageDown');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [2, 1] });
  await press(app, 'End');
  await waitForSpread(app, '8 / 8쪽', { sides: { left: false, right: true } });

  // A click near the slider's right end goes back to the first spread, near its left end to the last.
  const track = await app.execute(() => document.querySelector('[data-page-slider]').getBoundingClientRect().toJSON());
  await clickAt(app, track.right - 4, track.top + track.height / 2);
  await waitForSpread(app, '1 / 8쪽', { pages: [0, null] });
  t.diagnostic(`screenshot: ${await app.screenshot('spread-layout-right-to-left-cover')}`);
  await clickAt(app, track.left + 4, track.top + track.height / 2);
  await waitForSpread(app, '8 / 8쪽', { sides: { left: false, right: true } });
  assert.equal((await slider()).value, 4);
});

/**
 * In the page: records, from now on, each side the turning leaf is put on and the page its shown
 * face carries (the colour at the middle of its width, 70 % of its height), in `window.leafSides`.
 */
function recordLeafSides() {
  const flipper = document.querySelector('[data-flipper]');
  const faces = [...flipper.querySelectorAll('canvas')];
  window.leafSides = [];
  new MutationObserver(() => {
    if (flipper.hidden) return;
    const face = faces.find((canvas) => !canvas.hidden);
    const pixel = face.getContext('2d').getImageData(face.width / 2, face.height * 0.7, 1, 1).data;
    const side = flipper.classList.contains('is-right') ? 'right' : 'left';
    const last = window.leafSides.at(-1);
    if (last?.side !== side) window.leafSides.push({ side, colour: Array.from(pixel.slice(0, 3)) });
  }).observe(flipper, { subtree: true, attributes: true, attributeFilter: ['hidden', 'class', 'style'] });
}

test('going forward from right to left, the leaf lifts on the left and comes down on the right', async (t) => {
  const app = await openColouredBook(t, { pages: 8 });
  await chooseViewItem(app, '[data-right-to-left]');
  await waitForSpread(app, '1 / 8쪽', { pages: [0, null] });
  await app.execute(recordLeafSides);
  await press(app, 'ArrowLeft');
  await waitForSpread(app, '2-3 / 8쪽', { pages: [2, 1] });
  const sides = (await app.execute(() => window.leafSides)).map(({ side, colour }) => [side, pageOfColour(colour)]);
  // The cover leaves from the left; its back, page 2, lands on the right.
  assert.deepEqual(sides, [
    ['left', 0],
    ['right', 1],
  ]);
});
