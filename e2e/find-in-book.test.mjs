// Finding words in the book in the real application: Ctrl+F or "찾기" opens a field over the book,
// typing searches the book from the shown spread, Enter and Shift+Enter go through the matches
// across spreads and round the ends, the matches are marked over their glyphs on either side of a
// book read either way and on a wide page, the list goes by keys and clicks, Escape closes it all.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { contentStream, darkAppearance, pdfBytes, reducedMotion } from './fixtures.js';
import { writeFileSync } from 'node:fs';
import { RunningApp, launchApp } from './harness.js';
import { clickAt, clickOn, press, zoomKey } from './reader-input.js';
import { FONT_SIZE, TEXT_PAGES, textPageSize, writeTextBook } from './text-book.mjs';

const NO_TEXT = '이 책에는 찾을 수 있는 글자가 없어요';

/** The find field, its status and its list; runs in the page. */
function findState() {
  const q = (selector) => document.querySelector(selector);
  const status = q('[data-find-status]');
  return {
    open: !q('[data-find-panel]').hidden,
    typing: document.activeElement === q('[data-find-field]'),
    status: status.hidden ? '' : status.textContent,
    label: q('[data-page-label]').textContent,
    results: [...document.querySelectorAll('[data-find-result]')].map(
      (entry) => `${entry.getAttribute('aria-selected') === 'true' ? '> ' : ''}${entry.textContent}`,
    ),
    marks: document.querySelectorAll('.find-marks:not([hidden]) .find-mark').length,
  };
}

/** The current match's marks, each as its side and its box in fractions of that side's page as shown; runs in the page. */
function currentMarks() {
  return [...document.querySelectorAll('.find-mark.is-current')].map((mark) => {
    const side = mark.parentElement.dataset.findMarks;
    const page = document.querySelector(`[data-page="${side}"]`).getBoundingClientRect();
    const box = mark.getBoundingClientRect();
    return {
      side,
      left: (box.left - page.left) / page.width,
      top: (box.top - page.top) / page.height,
      right: (box.right - page.left) / page.width,
      bottom: (box.bottom - page.top) / page.height,
      centre: [box.left + box.width / 2, box.top + box.height / 2],
    };
  });
}

async function launchWithBook(t, { dark = false, write = writeTextBook } = {}) {
  let book;
  const app = await launchApp(t, {
    setup(dirs) {
      book = write(join(dirs.files, 'book.pdf'));
      reducedMotion(dirs);
      if (dark) darkAppearance(dirs);
    },
    get args() {
      return [book];
    },
  });
  await app.waitFor(() => document.querySelector('[data-page-label]')?.textContent.endsWith('쪽') && !document.querySelector('[data-find]').hidden, [], { timeout: 30000 });
  return app;
}

/** Types into the focused field: WebDriver types the characters into the element. */
async function type(app, text) {
  await app.driver.sendKeys(await app.driver.find('[data-find-field]'), text);
}

/** Waits until the find state has what `wanted` says (a subset of findState). */
async function waitForFind(app, wanted) {
  try {
    await app.waitFor(
      (wanted) => {
        const q = (selector) => document.querySelector(selector);
        const status = q('[data-find-status]');
        const now = { status: status.hidden ? '' : status.textContent, label: q('[data-page-label]').textContent };
        return Object.entries(wanted).every(([key, value]) => now[key] === value);
      },
      [wanted],
      { timeout: 20000 },
    );
  } catch (error) {
    throw new Error(`waiting for ${JSON.stringify(wanted)}, find shows ${JSON.stringify(await app.execute(findState))}`, { cause: error });
  }
  return app.execute(findState);
}

/**
 * The current match's mark lies over "흐름" at the start of the line of `page` at `line`: on the side
 * that shows the page, from the line's start over two syllables, from above the letters to below them.
 */
async function assertMarkedAt(app, page, line, side) {
  const [width, height] = textPageSize(page);
  const { x, y } = TEXT_PAGES[page].lines[line];
  // The label changes before the spread is drawn, the marks come with the drawing.
  await app.waitFor((side) => document.querySelector(`[data-find-marks="${side}"] .find-mark.is-current`) !== null, [side]);
  const marks = await app.execute(currentMarks);
  assert.equal(marks.length, 1, `one current mark: ${JSON.stringify(marks)}`);
  const [mark] = marks;
  assert.equal(mark.side, side);
  const near = (actual, expected, tolerance, what) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not near ${expected} (page ${page})`);
  near(mark.left, x / width, 0.01, 'left');
  near(mark.right, (x + 2 * FONT_SIZE) / width, 0.02, 'right');
  near(mark.top, (y - 0.85 * FONT_SIZE) / height, 0.015, 'top');
  near(mark.bottom, (y + 0.2 * FONT_SIZE) / height, 0.015, 'bottom');
  return mark;
}

/** Whether a pixel looks like the current match's orange over the paper. */
const isOrange = ([r, g, b]) => r > 200 && b < 150 && r - b > 90;

test('Ctrl+F, typing, Enter and Shift+Enter through the matches across spreads and round the ends, marks over the words', async (t) => {
  const app = await launchWithBook(t);
  await zoomKey(app, 'f');
  await app.waitFor(() => document.activeElement?.matches('[data-find-field]'));
  await type(app, '흐름');
  // The first match from the shown spread (the cover) on is on page 2, shown at once.
  let state = await waitForFind(app, { status: '1 / 5', label: '2-3 / 6쪽' });
  assert.equal(state.typing, true);
  assert.deepEqual(state.results, [
    '> 2쪽흐름을 따라 읽는다 대한민국의 역사',
    '3쪽흐름이 바뀌는 곳 흐름 둘째',
    '3쪽흐름이 바뀌는 곳 흐름 둘째',
    '5쪽흐름은 넓은 쪽에도',
    '6쪽흐름의 끝',
  ]);
  // Every match of the shown pages is marked: one on page 2, two on page 3.
  assert.equal(state.marks, 3);
  const mark = await assertMarkedAt(app, 1, 0, 'left');
  await sleep(500);
  const png = await app.screenshot('find-in-book-light');
  t.diagnostic(`looked at: ${png}`);
  assert.ok(isOrange(RunningApp.pixel(png, ...mark.centre.map(Math.round))), 'the mark is not seen over the word');

  await press(app, 'Enter');
  await waitForFind(app, { status: '2 / 5', label: '2-3 / 6쪽' });
  await assertMarkedAt(app, 2, 0, 'right');
  await press(app, 'Enter', 'Enter');
  // The wide page fills a spread of its own.
  await waitForFind(app, { status: '4 / 5', label: '5 / 6쪽' });
  await assertMarkedAt(app, 4, 0, 'left');
  await press(app, 'Enter', 'Enter');
  await waitForFind(app, { status: '1 / 5 · 처음으로 돌아왔어요', label: '2-3 / 6쪽' });
  // Shift+Enter: Shift held over Enter.
  await app.driver.perform([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: '\uE008' },
        { type: 'keyDown', value: '\uE007' },
        { type: 'keyUp', value: '\uE007' },
        { type: 'keyUp', value: '\uE008' },
      ],
    },
  ]);
  await waitForFind(app, { status: '5 / 5 · 끝으로 돌아왔어요', label: '6 / 6쪽' });
  await assertMarkedAt(app, 5, 0, 'left');

  // Latin in another case, and a word that is nowhere.
  await app.execute(() => document.querySelector('[data-find-field]').select());
  await type(app, 'HELLO world');
  state = await waitForFind(app, { status: '1 / 1', label: '4 / 6쪽' });
  assert.deepEqual(state.results, ['> 4쪽Hello World, again 바다와 산']);
  await app.execute(() => document.querySelector('[data-find-field]').select());
  await type(app, '없는 말');
  state = await waitForFind(app, { status: '찾는 글자가 없어요' });
  assert.equal(state.marks, 0);

  // Escape closes the field, its marks go and the book has the keys again.
  await press(app, 'Escape');
  state = await app.execute(findState);
  assert.deepEqual([state.open, state.typing, state.marks], [false, false, 0]);
  await press(app, 'Home');
  await waitForFind(app, { label: '1 / 6쪽' });
});

test('the list by keys and clicks, a book read from right to left, the search kept, and the dark look', async (t) => {
  const app = await launchWithBook(t, { dark: true });
  // Right to left: page 2 of a spread lies on the right, page 3 on the left.
  await app.execute(() => document.querySelector('[data-right-to-left]').click());
  await clickOn(app, '[data-find-button]');
  await app.waitFor(() => document.activeElement?.matches('[data-find-field]'));
  await type(app, '흐름');
  await waitForFind(app, { status: '1 / 5', label: '2-3 / 6쪽' });
  await assertMarkedAt(app, 1, 0, 'right');

  // ↓ moves the list's choice without going; Enter goes to it.
  await press(app, 'ArrowDown', 'ArrowDown', 'ArrowDown');
  let state = await app.execute(findState);
  assert.equal(state.results.findIndex((entry) => entry.startsWith('> ')), 3);
  assert.equal(state.status, '1 / 5');
  await press(app, 'Enter');
  await waitForFind(app, { status: '4 / 5', label: '5 / 6쪽' });
  await assertMarkedAt(app, 4, 0, 'left');

  // A click on an entry goes there.
  const entry = await app.execute(() => document.querySelectorAll('[data-find-result]')[2].getBoundingClientRect().toJSON());
  await clickAt(app, entry.x + entry.width / 2, entry.y + entry.height / 2);
  await waitForFind(app, { status: '3 / 5', label: '2-3 / 6쪽' });
  await assertMarkedAt(app, 2, 1, 'left');
  // The zoom keys zoom while the field is open; the marks stay over the words.
  await zoomKey(app, '=', 2);
  await app.waitFor(() => document.querySelector('[data-zoom-label]').textContent !== '');
  await sleep(500);
  await assertMarkedAt(app, 2, 1, 'left');
  t.diagnostic(`looked at: ${await app.screenshot('find-in-book-dark')}`);

  // Closed and opened again, the field has the book's last search and shows its matches.
  await press(app, 'Escape');
  await app.waitFor(() => document.querySelector('[data-find-panel]').hidden);
  await zoomKey(app, 'f');
  state = await waitForFind(app, { status: '1 / 5' });
  assert.equal(await app.execute(() => document.querySelector('[data-find-field]').value), '흐름');
  await sleep(100);
});

/** A book of three pages with nothing but a grey rectangle on each. */
function writeBookWithoutText(path) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>', contentStream('0.8 0.8 0.8 rg 40 40 340 515 re f')];
  for (let page = 0; page < 3; page += 1) objects.push('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 3 0 R >>');
  writeFileSync(path, pdfBytes(objects));
  return path;
}

test('a book without text says so once', async (t) => {
  const app = await launchWithBook(t, { write: writeBookWithoutText });
  await zoomKey(app, 'f');
  await app.waitFor(() => document.activeElement?.matches('[data-find-field]'));
  await type(app, '흐름');
  await waitForFind(app, { status: NO_TEXT, label: '1 / 3쪽' });
  await sleep(500);
  t.diagnostic(`looked at: ${await app.screenshot('find-in-book-no-text')}`);
  // Another word is not looked for again.
  await type(app, '바다');
  await waitForFind(app, { status: NO_TEXT });
});
