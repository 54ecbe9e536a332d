// The book's contents ("차례") in the real application: a generated book with a nested outline (page
// destinations, a GoTo action, a named destination and a web link) offers them in the bar and by T;
// choosing an entry shows its spread. A book without an outline offers none.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { openColouredBook } from './open-coloured-book.mjs';
import { clickOn, press } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

const OUTLINE = [
  { title: '머리말', page: 0 },
  {
    title: '1장 빛의 삼원색',
    page: 1,
    items: [
      { title: '1.1 빨강과 초록', name: 'sec-1-1' },
      { title: '1.2 파랑', goTo: 6 },
      { title: '책펼침 누리집', uri: 'https://chaekpyeolchim.app/' },
    ],
  },
  { title: '2장 끝맺음', page: 10 },
];
const NAMES = { 'sec-1-1': 4 };

/** The contents control and its list as shown; runs in the page. */
function contentsState() {
  const q = (selector) => document.querySelector(selector);
  const panel = q('[data-contents-panel]');
  const panelLeft = panel.getBoundingClientRect().left;
  return {
    control: !q('[data-contents]').hidden,
    open: !panel.hidden,
    entries: [...panel.querySelectorAll('.contents-entry')].map((entry) => ({
      title: entry.querySelector('.contents-title').textContent,
      page: entry.querySelector('.contents-page').textContent,
      indent: Math.round(entry.getBoundingClientRect().left - panelLeft),
      disabled: entry.disabled,
      current: entry.getAttribute('aria-current') === 'true',
    })),
    focused: document.activeElement?.closest('.contents-entry')?.querySelector('.contents-title').textContent ?? null,
  };
}

async function openOutlinedBook(t, options = {}) {
  const app = await openColouredBook(t, { withReducedMotion: true, outline: OUTLINE, names: NAMES, ...options });
  await app.waitFor(() => !document.querySelector('[data-contents]').hidden);
  return app;
}

test('the contents of a book with an outline: nested, marked where the reader is, chosen by keys and clicks', async (t) => {
  const app = await openOutlinedBook(t);

  await clickOn(app, '[data-contents-button]');
  await app.waitFor(() => document.activeElement?.matches('.contents-entry'));
  const shown = await app.execute(contentsState);
  const [top, nested] = [shown.entries[0].indent, shown.entries[2].indent];
  assert.ok(nested > top, `nested entries are indented: ${top} → ${nested}`);
  const entry = (title, page, indent, disabled = false, current = false) => ({ title, page, indent, disabled, current });
  assert.deepEqual(shown, {
    control: true,
    open: true,
    entries: [
      entry('머리말', '1', top, false, true),
      entry('1장 빛의 삼원색', '2', top),
      entry('1.1 빨강과 초록', '5', nested),
      entry('1.2 파랑', '7', nested),
      entry('책펼침 누리집', '', nested, true),
      entry('2장 끝맺음', '11', top),
    ],
    focused: '머리말',
  });
  t.diagnostic(`looked at: ${await app.screenshot('contents-light')}`);

  await t.test('arrow keys and Enter choose a nested entry by its named destination', async () => {
    await press(app, 'ArrowDown', 'ArrowDown', 'Enter');
    await waitForSpread(app, '4-5 / 12쪽', { pages: [3, 4] });
    assert.equal((await app.execute(contentsState)).open, false);
  });

  await t.test('T opens the list on the entry of the spread shown; the web link is passed over; Escape closes', async () => {
    await press(app, 't');
    await app.waitFor(() => document.activeElement?.matches('.contents-entry'));
    let state = await app.execute(contentsState);
    assert.deepEqual([state.focused, state.entries.filter((e) => e.current).map((e) => e.title)], ['1.1 빨강과 초록', ['1.1 빨강과 초록']]);
    await press(app, 'ArrowDown', 'ArrowDown');
    assert.equal((await app.execute(contentsState)).focused, '2장 끝맺음');
    await press(app, 'Escape');
    state = await app.execute(contentsState);
    assert.deepEqual([state.open, state.focused], [false, null]);
    await waitForSpread(app, '4-5 / 12쪽', { pages: [3, 4] });
  });

  await t.test('a click on an entry with a GoTo action shows its spread; the control closes the list', async () => {
    await clickOn(app, '[data-contents-button]');
    await clickOn(app, '.contents-entry', '1.2 파랑');
    await waitForSpread(app, '6-7 / 12쪽', { pages: [5, 6] });
    assert.equal((await app.execute(contentsState)).open, false);
    await clickOn(app, '[data-contents-button]');
    assert.equal((await app.execute(contentsState)).open, true);
    await clickOn(app, '[data-contents-button]');
    assert.equal((await app.execute(contentsState)).open, false);
  });
});

test('the contents in the dark appearance, in the narrowest window', async (t) => {
  // The window is at least 820 px wide.
  const app = await openOutlinedBook(t, { dark: true, screen: '820x700x24', windowManager: true });
  assert.equal(await app.execute(() => matchMedia('(prefers-color-scheme: dark)').matches), true);
  await app.waitFor(() => innerWidth <= 820, [], { timeout: 20000 });
  await press(app, 't');
  await app.waitFor(() => document.activeElement?.matches('.contents-entry'));
  const panel = await app.execute(() => document.querySelector('[data-contents-panel]').getBoundingClientRect().toJSON());
  const width = await app.execute(() => innerWidth);
  assert.ok(panel.left >= 0 && panel.right <= width, `the list lies inside the window: ${JSON.stringify(panel)} in ${width}`);
  t.diagnostic(`looked at: ${await app.screenshot('contents-dark-narrow')}`);
});

test('a book without an outline offers no contents, and T does nothing', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true });
  await sleep(1500);
  await press(app, 't');
  await sleep(300);
  const state = await app.execute(contentsState);
  assert.deepEqual([state.control, state.open, state.entries], [false, false, []]);
  await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
});

test('a book whose outline is 1,200 levels deep opens, turns its pages and lists its entries eight levels deep', async (t) => {
  let outline = [];
  // (The book's writer nests by recursion, as deep as the test's stack allows.)
  for (let level = 1200; level >= 1; level -= 1) outline = [{ title: `${level}단계`, page: level % 12, items: outline }];
  const app = await openColouredBook(t, { withReducedMotion: true, outline });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });
  await app.waitFor(() => document.querySelectorAll('.contents-entry').length === 1200, [], { timeout: 20000 });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '4-5 / 12쪽', { pages: [3, 4] });
  await press(app, 't');
  await app.waitFor(() => document.activeElement?.matches('.contents-entry'));
  // The level of the most nested entry: 1 for one at the top of the list.
  const depth = await app.execute(() => {
    const levelOf = (entry) => {
      let level = 0;
      for (let item = entry.closest('li'); item; item = item.parentElement.closest('li')) level += 1;
      return level;
    };
    return Math.max(...[...document.querySelectorAll('.contents-entry')].map(levelOf));
  });
  assert.equal(depth, 8);
  t.diagnostic(`looked at: ${await app.screenshot('contents-deep-outline')}`);
});
