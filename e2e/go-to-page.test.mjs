// Going to a typed page in the real application: G or a click on the page label puts a field in the
// label's place, Enter shows the spread of the typed page, a page the book lacks is said in place,
// Escape cancels. The book's pages are solid colours, so one pixel of a surface tells which page it shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { openColouredBook } from './open-coloured-book.mjs';
import { clickAt, press } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

/** The page label and the field in its place; runs in the page. */
function goToPageState() {
  const q = (selector) => document.querySelector(selector);
  const field = q('[data-go-to-page-field]');
  const error = q('[data-go-to-page-error]');
  return {
    label: q('[data-page-label]').hidden ? null : q('[data-page-label]').textContent,
    field: field.hidden ? null : field.value,
    error: error.hidden ? null : error.textContent,
    typing: document.activeElement === field,
  };
}

function waitForField(app) {
  return app.waitFor(() => document.activeElement?.matches('[data-go-to-page-field]'));
}

test('G and a typed page show its spread; keys typed into the field turn no pages', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });
  await press(app, 'g');
  await waitForField(app);
  assert.deepEqual(await app.execute(goToPageState), { label: null, field: '2', error: null, typing: true });

  // Typing replaces the offered number; Backspace, Space and D turn pages elsewhere, not here.
  await press(app, '1', '2', 'Backspace', 'Backspace', 'd', ' ', 'Backspace', 'Backspace', '1', '0');
  await sleep(300);
  assert.deepEqual(await app.execute(goToPageState), { label: null, field: '10', error: null, typing: true });
  await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });

  await press(app, 'Enter');
  await waitForSpread(app, '10-11 / 12쪽', { pages: [9, 10] });
  assert.deepEqual(await app.execute(goToPageState), { label: '10-11 / 12쪽', field: null, error: null, typing: false });
  // The reader's keys work again at once.
  await press(app, 'ArrowRight');
  await waitForSpread(app, '12 / 12쪽', { pages: [11, null] });
});

test('a click on the label, a page the book lacks said in place, and Escape that leaves full screen alone', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true, windowManager: true });
  const covering = () => innerWidth === screen.width && innerHeight === screen.height;
  await press(app, 'F11');
  await app.waitFor(covering);

  const label = await app.execute(() => document.querySelector('[data-page-label]').getBoundingClientRect().toJSON());
  await clickAt(app, label.x + label.width / 2, label.y + label.height / 2);
  await waitForField(app);
  await press(app, '1', '3', 'Enter');
  const said = { label: null, field: '13', error: '1–12쪽 사이의 숫자로 입력해 주세요', typing: true };
  assert.deepEqual(await app.execute(goToPageState), said);
  await sleep(300);
  assert.deepEqual(await app.execute(goToPageState), said, 'the field closed after the message');
  t.diagnostic(`looked at: ${await app.screenshot('go-to-page-out-of-range')}`);

  await press(app, 'Escape');
  assert.deepEqual(await app.execute(goToPageState), { label: '1 / 12쪽', field: null, error: null, typing: false });
  await sleep(500);
  assert.equal(await app.execute(covering), true, 'Escape in the field left full screen');
  await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
  // Out of the field, Escape is the reader's again.
  await press(app, 'Escape');
  await app.waitFor(() => innerWidth !== screen.width || innerHeight !== screen.height);
});

test('a book of single pages shows the typed page alone', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true, sizes: { 0: [840, 595] } });
  await press(app, 'g');
  await waitForField(app);
  await press(app, '5', 'Enter');
  await waitForSpread(app, '5 / 12쪽', { pages: [4, null] });
});
