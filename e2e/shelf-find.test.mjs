// Finding a book on the library screen of the real application: typing in "책 찾기" narrows the shelf
// (initial consonants too) and Escape brings it back, a folder narrows it with the typed text, the
// order chosen is there after a restart, the keyboard alone reaches a found book and opens it; the
// look of the bar and the shelf light and dark, in a wide and the narrowest window.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { darkAppearance, writeLibrary } from './fixtures.js';
import { APP_ID, launchApp } from './harness.js';
import { writeBooks } from './library-pdfs.mjs';
import { press } from './reader-input.js';

const TITLES = {
  역사: (n) => (n <= 10 ? `한국사 ${n}권` : `조선왕조실록 ${n - 10}`),
  과학: (n) => (n <= 10 ? `물리학 강의 ${n}` : `Deep Learning ${n - 10}`),
};
/** The narrowest window the application allows. */
const NARROWEST = '820x700x24';

/** Twenty books in each of two folders, with the titles above; the library is written only once. */
function library(dirs) {
  if (existsSync(join(dirs.data, APP_ID, 'library.json'))) return;
  const books = Object.entries(TITLES).flatMap(([folder, title]) =>
    writeBooks(join(dirs.files, '책', folder), 20).map((path, index) => ({ path, title: title(index + 1) })),
  );
  books[0].lastOpenedAt = 5000;
  writeLibrary(dirs, books, { lastBookPath: books[0].path });
}

/** What the shelf shows, read in the page. */
function shelf() {
  const view = document.querySelector('[data-view="library"]');
  const field = view.querySelector('[data-shelf-search-field]');
  return {
    count: view.querySelector('[data-book-count]').textContent,
    titles: [...view.querySelectorAll('.book-card .book-title')].map((title) => title.textContent),
    typed: field.value,
    focused: document.activeElement === field,
    noMatch: view.querySelector('[data-shelf-no-match]').hidden ? null : view.querySelector('[data-shelf-no-match-text]').textContent,
    continue: !view.querySelector('[data-continue]').hidden,
    order: view.querySelector('[data-shelf-order] select').value,
    readerShown: !document.querySelector('[data-view="reader"]').hidden,
  };
}

function waitForCount(app, count) {
  return app.waitFor((wanted) => document.querySelector('[data-book-count]').textContent === wanted, [count], { timeout: 30000 });
}

/** Chooses an entry of a list as a click on it does. */
async function chooseOption(app, selector) {
  await app.driver.click(await app.driver.find(selector));
}

/** Waits for the typeface and the covers on screen to be painted, for a screenshot. */
function paintSettled() {
  const images = [...document.querySelectorAll('.cover-image')].map((image) => image.decode().catch(() => {}));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  return Promise.all([document.fonts.ready, ...images]).then(frame).then(frame).then(() => true);
}

test('typing narrows the shelf, a folder narrows it further, Escape brings it back; the order chosen outlives a restart', async (t) => {
  const app = await launchApp(t, { setup: library });
  await waitForCount(app, '40권');

  await press(app, '/');
  assert.equal((await app.execute(shelf)).focused, true);
  await press(app, 'ㅎ', 'ㄱ', 'ㅅ');
  await waitForCount(app, '10권 / 40권');
  let state = await app.execute(shelf);
  assert.ok(state.titles.every((title) => title.startsWith('한국사')), state.titles.join());
  assert.equal(state.continue, true);
  await app.execute(paintSettled);
  await app.screenshot('shelf-find-typed');

  await press(app, 'Escape');
  await waitForCount(app, '40권');
  assert.deepEqual([(await app.execute(shelf)).typed, (await app.execute(shelf)).focused], ['', true]);
  await press(app, 'Escape');
  assert.equal((await app.execute(shelf)).focused, false);

  await chooseOption(app, '[data-shelf-folder] option[value$="과학"]');
  await waitForCount(app, '20권 / 40권');
  await press(app, '/', 'd', 'e', 'e', 'p', ' ', 'l');
  await waitForCount(app, '10권 / 40권');
  assert.ok((await app.execute(shelf)).titles.every((title) => title.startsWith('Deep Learning')));
  await press(app, '9', '9');
  await waitForCount(app, '0권 / 40권');
  assert.equal((await app.execute(shelf)).noMatch, '‘deep l99’에 맞는 책이 없어요');
  await app.execute(paintSettled);
  await app.screenshot('shelf-find-no-match');
  await app.driver.click(await app.driver.find('[data-shelf-no-match-clear]'));
  await waitForCount(app, '20권 / 40권');
  await chooseOption(app, '[data-shelf-folder] option[value=""]');
  await waitForCount(app, '40권');

  await chooseOption(app, '[data-shelf-order] option[value="title"]');
  const byTitle = await app.waitFor(() => {
    const titles = [...document.querySelectorAll('.book-card .book-title')].map((title) => title.textContent);
    return titles[0] === '물리학 강의 1' && titles;
  });
  for (const deadline = Date.now() + 10000; !app.libraryText().includes('shelfOrder') && Date.now() < deadline; ) await sleep(100);
  assert.match(app.libraryText(), /"lastBookPath":"[^"]+","shelfOrder":"title"}$/);
  await app.restart();
  await waitForCount(app, '40권');
  state = await app.execute(shelf);
  assert.equal(state.order, 'title');
  assert.deepEqual(state.titles.slice(0, 12), byTitle.slice(0, 12));
});

for (const { name, dark } of [
  { name: 'light', dark: false },
  { name: 'dark', dark: true },
]) {
  test(`the keyboard alone finds a book and opens it, in the narrowest window (${name})`, async (t) => {
    const app = await launchApp(t, {
      screen: NARROWEST,
      windowManager: true,
      setup(dirs) {
        library(dirs);
        if (dark) darkAppearance(dirs);
      },
    });
    await waitForCount(app, '40권');
    await press(app, '/', '실', '록', ' ', '1', '0');
    await waitForCount(app, '1권 / 40권');
    await app.execute(paintSettled);
    await app.screenshot(`shelf-find-narrowest-${name}`);
    for (let tabs = 0; tabs < 12; tabs += 1) {
      if (await app.execute(() => document.activeElement?.classList.contains('book-open'))) break;
      await press(app, 'Tab');
    }
    assert.equal(await app.execute(() => document.activeElement?.closest('.book-card')?.querySelector('.book-title').textContent), '조선왕조실록 10');
    await press(app, 'Enter');
    await app.waitFor(() => document.querySelector('[data-reader-title]')?.textContent === '조선왕조실록 10', [], { timeout: 30000 });
  });
}
