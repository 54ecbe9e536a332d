// Who takes a key or a press in the real application: the surface over the book that was opened
// last (the page overview, the contents, the "보기" menu, the go-to-page field) and nothing under it;
// closing it hands them back. The ways a keyboard and a mouse user go, as a table; the menu as a
// menu button; the overview's place when the book is laid out anew under it.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { openColouredBook } from './open-coloured-book.mjs';
import { KEYS, bookArea, clickAt, clickOn, drag, press, storedBook } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

// Entries on page indices 0, 3, 7 and 10: spreads 1, 4-5, 8-9 and 10-11 of the 12-page book.
const OUTLINE = [
  { title: '머리말', page: 0 },
  { title: '1장', page: 3 },
  { title: '2장', page: 7 },
  { title: '3장', page: 10 },
];
const FIRST_ITEM = '여기부터 짝을 한 쪽 밀기';
const LAST_ITEM = '오른쪽에서 왼쪽으로 읽기';

/** What is open over the book, the page label and where the focus is; runs in the page. */
function shown() {
  const q = (selector) => document.querySelector(selector);
  const focused = document.activeElement;
  const focus =
    focused === document.body || focused === null
      ? null
      : focused.matches('[data-spread]')
        ? `cell ${focused.dataset.spread}`
        : focused.matches('input')
          ? 'field'
          : focused.textContent.replace(/\s+/g, ' ').trim();
  const selected = q('[data-overview-grid] [aria-selected="true"]');
  const surfaces = { overview: '[data-page-overview]', contents: '[data-contents-panel]', menu: '[data-view-menu-items]', field: '[data-go-to-page-field]' };
  return {
    label: q('[data-page-label]').textContent,
    open: Object.keys(surfaces).filter((name) => !q(surfaces[name]).hidden),
    focus,
    selected: selected ? selected.querySelector('.overview-label').textContent : null,
  };
}

/** Presses Tab (Shift+Tab with `back`) until the focus is on the control reading `text`. */
async function tabTo(app, text, { back = false } = {}) {
  for (let presses = 0; presses < 12; presses += 1) {
    if ((await app.execute(shown)).focus === text) return;
    const tab = [{ type: 'keyDown', value: KEYS.Tab }, { type: 'keyUp', value: KEYS.Tab }];
    const shift = (type) => ({ type, value: '\uE008' });
    const actions = back ? [shift('keyDown'), ...tab, shift('keyUp')] : tab;
    await app.driver.perform([{ type: 'key', id: 'keyboard', actions }]);
  }
  assert.fail(`the focus never reached ${text}: ${JSON.stringify(await app.execute(shown))}`);
}

const key = (...keys) => (app) => press(app, ...keys);
const click = (selector, text) => (app) => clickOn(app, selector, text);
const openOverview = key('o');
/** A click on the right half of the book area, which turns a page when nothing is open. */
const clickBook = async (app) => {
  const area = await bookArea(app);
  await clickAt(app, area.x + area.width * 0.75, area.y + area.height / 2);
};
const slideToTheEnd = async (app) => {
  const slider = await app.execute(() => document.querySelector('[data-page-slider]').getBoundingClientRect().toJSON());
  const y = Math.round(slider.y + slider.height / 2);
  await drag(app, { x: Math.round(slider.x + 4), y }, { x: Math.round(slider.x + slider.width - 1), y });
};

// Each path starts on the first spread with nothing open.
const PATHS = [
  {
    name: 'overview open: a click on the page label, 9 and Enter go to page 9 and close the overview',
    steps: [openOverview, click('[data-page-label]'), key('9', 'Enter')],
    want: { label: '8-9 / 12쪽', open: [] },
  },
  {
    name: 'overview open: 차례, ↓ ↓ and Enter choose in the contents, not in the overview',
    steps: [openOverview, click('[data-contents-button]'), key('ArrowDown', 'ArrowDown', 'Enter')],
    want: { label: '8-9 / 12쪽', open: [] },
  },
  {
    name: 'overview open: Shift+Tab to 보기 and Enter open the menu on its first item',
    steps: [openOverview, (app) => tabTo(app, '보기', { back: true }), key('Enter')],
    want: { label: '1 / 12쪽', open: ['overview', 'menu'], focus: FIRST_ITEM },
  },
  {
    name: 'overview open: a contents entry clicked moves the book and closes the overview',
    steps: [openOverview, click('[data-contents-button]'), click('.contents-entry', '1장')],
    want: { label: '4-5 / 12쪽', open: [] },
  },
  {
    name: 'overview open: the slider moved to its end shows the last page and closes the overview',
    steps: [openOverview, slideToTheEnd],
    want: { label: '12 / 12쪽', open: [] },
  },
  {
    name: 'overview open: the field opened over it closes with Escape, the overview with the next',
    steps: [openOverview, click('[data-page-label]'), key('Escape')],
    want: { label: '1 / 12쪽', open: ['overview'] },
    then: { steps: [key('Escape')], want: { label: '1 / 12쪽', open: [] } },
  },
  {
    name: 'menu open: a click on the book only closes the menu',
    steps: [click('[data-view-menu-button]'), clickBook],
    want: { label: '1 / 12쪽', open: [] },
  },
  {
    name: 'menu open: → does not turn the book under it',
    steps: [click('[data-view-menu-button]'), key('ArrowRight')],
    want: { label: '1 / 12쪽', open: ['menu'] },
  },
  {
    name: 'contents open: a click on the book only closes the list',
    steps: [click('[data-contents-button]'), clickBook],
    want: { label: '1 / 12쪽', open: [] },
  },
  {
    name: 'contents open: a click on 보기 only closes the list',
    steps: [click('[data-contents-button]'), click('[data-view-menu-button]')],
    want: { label: '1 / 12쪽', open: [] },
  },
  {
    name: 'field open: a click on the book only closes the field',
    steps: [key('g'), clickBook],
    want: { label: '1 / 12쪽', open: [] },
  },
  {
    name: 'nothing open: Space on 보기 reached by the keyboard opens the menu, not the next page',
    steps: [(app) => tabTo(app, '보기'), key('Space')],
    want: { label: '1 / 12쪽', open: ['menu'], focus: FIRST_ITEM },
  },
  {
    name: 'nothing open: a click on the book turns the page',
    steps: [clickBook],
    want: { label: '2-3 / 12쪽', open: [] },
  },
];

/** Back to the first spread with nothing open and the focus nowhere. */
async function startOver(app) {
  for (let presses = 0; presses < 3 && (await app.execute(shown)).open.length > 0; presses += 1) await press(app, 'Escape');
  await app.execute(() => document.activeElement?.blur());
  await press(app, 'Home');
  await waitForSpread(app, '1 / 12쪽');
  assert.deepEqual((await app.execute(shown)).open, []);
}

async function walk(app, { steps, want }) {
  for (const step of steps) await step(app);
  await sleep(300);
  const now = await app.execute(shown);
  assert.deepEqual({ label: now.label, open: now.open, ...('focus' in want ? { focus: now.focus } : {}) }, want, JSON.stringify(now));
}

test('the surface opened last takes the keys and the presses, and nothing under it', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true, outline: OUTLINE });
  await app.waitFor(() => !document.querySelector('[data-contents]').hidden);
  for (const path of PATHS) {
    await t.test(path.name, async () => {
      await startOver(app);
      await walk(app, path);
      if (path.then) await walk(app, path.then);
    });
  }
});

/** Where the menu stands: open or not, and the focus. */
const menu = async (app) => {
  const { open, focus, label } = await app.execute(shown);
  return { open: open.includes('menu'), focus, label };
};

test('the "보기" menu is a menu button', async (t) => {
  const app = await openColouredBook(t, { withReducedMotion: true });
  await tabTo(app, '보기');
  const steps = [
    ['ArrowDown', { open: true, focus: FIRST_ITEM }],
    ['ArrowDown', { open: true, focus: LAST_ITEM }],
    ['ArrowDown', { open: true, focus: FIRST_ITEM }],
    ['ArrowUp', { open: true, focus: LAST_ITEM }],
    ['Home', { open: true, focus: FIRST_ITEM }],
    ['End', { open: true, focus: LAST_ITEM }],
    ['Escape', { open: false, focus: '보기' }],
    ['Enter', { open: true, focus: FIRST_ITEM }],
    ['Escape', { open: false, focus: '보기' }],
    ['Space', { open: true, focus: FIRST_ITEM }],
    ['Escape', { open: false, focus: '보기' }],
    ['ArrowUp', { open: true, focus: LAST_ITEM }],
    ['Tab', { open: false }],
  ];
  for (const [name, want] of steps) {
    await press(app, name);
    const now = await menu(app);
    assert.deepEqual({ open: now.open, ...('focus' in want ? { focus: now.focus } : {}) }, want, `after ${name}: ${JSON.stringify(now)}`);
    assert.equal(now.label, '1 / 12쪽', `after ${name}`);
  }
  assert.notEqual((await menu(app)).focus, LAST_ITEM);

  await t.test('Enter on an item chooses it, closes the menu and gives the focus back to the button', async () => {
    await tabTo(app, '보기', { back: true });
    await press(app, 'ArrowDown', 'ArrowDown', 'Enter');
    assert.deepEqual(await menu(app), { open: false, focus: '보기', label: '1 / 12쪽' });
    assert.equal(await app.execute(() => document.querySelector('[data-right-to-left]').getAttribute('aria-checked')), 'true');
  });
});

for (const dark of [false, true]) {
  test(`the open menu with the focus on an item, ${dark ? 'dark' : 'light'}`, async (t) => {
    const app = await openColouredBook(t, { withReducedMotion: true, dark });
    await tabTo(app, '보기');
    await press(app, 'ArrowDown', 'ArrowDown');
    assert.deepEqual(await menu(app), { open: true, focus: LAST_ITEM, label: '1 / 12쪽' });
    assert.equal(await app.execute(() => document.activeElement.matches(':focus-visible')), true);
    t.diagnostic(`screenshot: ${await app.screenshot(`view-menu-open-${dark ? 'dark' : 'light'}`)}`);
  });
}

test('a rebuild of the overview keeps its selection and its scroll on the same pages', async (t) => {
  // Many pages, one of them wide: the first opening measures every page in the background and then
  // lays the book out anew (the wide page alone), which rebuilds an open overview.
  const pages = 1600;
  const app = await openColouredBook(t, { withReducedMotion: true, pages, widePages: [4] });
  await press(app, 'o', 'End');
  const before = await app.execute(shown);
  const path = join(app.dirs.files, 'colours.pdf');
  const measured = (book) => 'widePages' in book;
  const stored = JSON.parse(app.libraryText() ?? '{"books":[]}').books.find((book) => book.path === path);
  assert.ok(!stored || !measured(stored), 'the pages were measured before the overview was open: nothing to rebuild');
  assert.match(before.selected, new RegExp(`(^|-)${pages}$`));
  // Every page is measured in turn: on a busy machine that takes a while.
  await storedBook(app, path, measured, { timeout: 60000 });
  // The rebuild follows the store's change at once; give the grid a frame to lay out.
  await sleep(500);
  const after = await app.execute(shown);
  const inView = await app.execute(() => {
    const view = document.querySelector('[data-page-overview]').getBoundingClientRect();
    const cell = document.querySelector('[data-overview-grid] [aria-selected="true"]').getBoundingClientRect();
    return cell.top >= view.top && cell.bottom <= view.bottom;
  });
  assert.deepEqual(
    { open: after.open, last: new RegExp(`(^|-)${pages}$`).test(after.selected), focus: after.focus?.startsWith('cell'), inView },
    { open: ['overview'], last: true, focus: true, inView: true },
    JSON.stringify(after),
  );
});
