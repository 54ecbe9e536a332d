// The page overview in the real application: the key O and the control open a grid of the book's
// spreads with the shown one marked; a click, or the arrow keys and Enter, go to a spread; Escape
// closes the grid without touching full screen; right-to-left books run their rows from the right;
// and on a long book only the cells near the view get thumbnails.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';
import { openColouredBook } from './open-coloured-book.mjs';
import { clickAt, press } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

/** What the overview shows; runs in the page. */
function overviewState() {
  const overview = document.querySelector('[data-page-overview]');
  const cells = [...document.querySelectorAll('[data-overview-grid] [data-spread]')];
  const current = cells.filter((cell) => cell.getAttribute('aria-current') === 'true').map((cell) => cell.dataset.spread);
  return {
    open: !overview.hidden,
    cells: cells.length,
    current,
    focused: document.activeElement?.dataset.spread ?? (document.activeElement?.hasAttribute('data-overview-toggle') ? 'control' : null),
    labels: cells.slice(0, 3).map((cell) => cell.querySelector('.overview-label').textContent),
  };
}

/** Where a page's box lies in the window; runs in the page. */
function pageBox(page) {
  return document.querySelector(`[data-overview-page="${page}"]`).getBoundingClientRect().toJSON();
}

/** Whether every page box of the grid's view shows its thumbnail; runs in the page. */
function viewDrawn() {
  const view = document.querySelector('[data-page-overview]').getBoundingClientRect();
  const boxes = [...document.querySelectorAll('[data-overview-page]')].filter((box) => {
    const rect = box.getBoundingClientRect();
    return rect.bottom > view.top && rect.top < view.bottom;
  });
  return boxes.length > 0 && boxes.every((box) => box.querySelector('canvas')?.width > 0);
}

const openOverview = async (app) => {
  await press(app, 'o');
  await app.waitFor(() => !document.querySelector('[data-page-overview]').hidden);
};

test('the overview opens on the shown spread and goes where the user chooses', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true });

  await t.test('O opens the grid with the first spread marked and focused', async () => {
    await openOverview(app);
    const state = await app.execute(overviewState);
    assert.deepEqual(state, { open: true, cells: 7, current: ['0'], focused: '0', labels: ['1', '2-3', '4-5'] });
    await app.waitFor(viewDrawn, [], { timeout: 20000 });
    t.diagnostic(`screenshot: ${await app.screenshot('page-overview-light')}`);
  });

  await t.test('the arrow keys and Enter go to a spread and close the grid', async () => {
    await press(app, 'ArrowRight', 'ArrowRight', 'Enter');
    await waitForSpread(app, '4-5 / 12쪽', { pages: [3, 4] });
    assert.deepEqual(await app.execute(overviewState), { open: false, cells: 7, current: ['0'], focused: 'control', labels: ['1', '2-3', '4-5'] });
  });

  await t.test('the control opens it on the shown spread; a click on a page goes to its spread', async () => {
    await app.driver.click(await app.driver.find('[data-overview-toggle]'));
    await app.waitFor(() => !document.querySelector('[data-page-overview]').hidden);
    assert.deepEqual((await app.execute(overviewState)).current, ['2']);
    const box = await app.execute(pageBox, 8);
    await clickAt(app, box.x + box.width / 2, box.y + box.height / 2);
    await waitForSpread(app, '8-9 / 12쪽', { pages: [7, 8] });
    assert.equal((await app.execute(overviewState)).open, false);
  });

  await t.test('keys that turn pages move in the grid, not the book behind it', async () => {
    await openOverview(app);
    await press(app, 'ArrowLeft', 'PageDown', 'Space');
    // Space chooses the cell the left arrow went to.
    await waitForSpread(app, '6-7 / 12쪽', { pages: [5, 6] });
  });
});

test('Escape closes the overview and leaves full screen alone', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true, windowManager: true });
  const fullscreen = async () => (await app.ipc('shell/is_fullscreen', { json: {} })).json;
  await press(app, 'F11');
  await app.waitFor(() => fetch('ipc://localhost/shell/is_fullscreen', { method: 'POST', body: '{}' }).then((r) => r.json()));
  await openOverview(app);
  await press(app, 'Escape');
  await app.waitFor(() => document.querySelector('[data-page-overview]').hidden);
  await sleep(500);
  assert.equal(await fullscreen(), true);
  await press(app, 'Escape');
  await app.waitFor(async () => !(await fetch('ipc://localhost/shell/is_fullscreen', { method: 'POST', body: '{}' }).then((r) => r.json())));
});

test('a book read right to left runs its rows from the right, each spread as the reader shows it', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true, dark: true, screen: '900x760x24', windowManager: true });
  await app.waitFor(() => window.innerWidth <= 900, [], { timeout: 20000 });
  await app.driver.click(await app.driver.find('[data-view-menu-button]'));
  await app.driver.click(await app.driver.find('[data-right-to-left]'));
  await openOverview(app);
  const [cover, second, third] = await Promise.all([0, 1, 2].map((page) => app.execute(pageBox, page)));
  // Spread 1 (pages 2–3) lies left of the cover's spread, page 3 left of page 2.
  assert.ok(third.x < second.x && second.x < cover.x, JSON.stringify({ cover, second, third }));
  await app.waitFor(viewDrawn, [], { timeout: 20000 });
  assert.equal(await app.execute(() => matchMedia('(prefers-color-scheme: dark)').matches), true);
  t.diagnostic(`screenshot: ${await app.screenshot('page-overview-dark-narrow')}`);
  await press(app, 'ArrowLeft', 'Enter');
  await waitForSpread(app, '2-3 / 12쪽', { pages: [2, 1] });
});

test('on a long book, thumbnails are made only for the cells near the view', async (t) => {
  const pages = 600;
  const app = await openColouredBook(t, { withReducedMotion: true, pages });
  // PDF.js draws each page on a surface outside the document: count those drawings from now on.
  await sleep(1000);
  await app.execute(() => {
    window.renders = 0;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (...args) {
      if (!this.isConnected) window.renders += 1;
      return getContext.apply(this, args);
    };
  });
  await openOverview(app);
  await app.waitFor(viewDrawn, [], { timeout: 20000 });
  await sleep(2000);
  const near = () => {
    // Pages of the cells within `margin` of the view, as the grid's observers see a cell (its
    // label and padding included): the pages of a cell whose label alone is near count as near.
    const view = document.querySelector('[data-page-overview]').getBoundingClientRect();
    const cells = [...document.querySelectorAll('.overview-cell')];
    const within = (margin) =>
      cells
        .filter((cell) => {
          const rect = cell.getBoundingClientRect();
          return rect.bottom > view.top - margin && rect.top < view.bottom + margin;
        })
        .reduce((pages, cell) => pages + cell.querySelectorAll('[data-overview-page]').length, 0);
    return { renders: window.renders, inView: within(0), nearView: within(view.height), canvases: document.querySelectorAll('[data-overview-page] canvas').length };
  };
  const first = await app.execute(near);
  t.diagnostic(`after opening: ${JSON.stringify(first)}`);
  assert.ok(first.renders >= first.inView && first.renders <= first.nearView, JSON.stringify(first));

  // At the end of the grid the first cells have given their surfaces up.
  await app.execute(() => {
    const scroller = document.querySelector('[data-page-overview]');
    scroller.scrollTop = scroller.scrollHeight;
  });
  await app.waitFor(viewDrawn, [], { timeout: 20000 });
  await sleep(1000);
  const last = await app.execute(near);
  t.diagnostic(`at the end: ${JSON.stringify(last)}`);
  assert.ok(last.renders <= first.renders + last.nearView, JSON.stringify(last));
  assert.ok(last.canvases <= last.nearView, JSON.stringify(last));
  assert.equal(await app.execute(() => document.querySelector('[data-overview-page="0"] canvas')), null);
});
