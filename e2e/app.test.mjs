// The whole application in the real binary: books coming in by drops, dialogs and later launches,
// opening and the missing-file toast, removal with undo, the about dialog, the window's keys and
// context menu, closing right after a page turn (also behind slow tasks) with every accepted save
// written, and the start-up failure page.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { writeLibrary } from './fixtures.js';
import { launchApp } from './harness.js';
import { makePdf } from './library-pdfs.mjs';
import { readerState } from './reader-state.js';

const KEY = { Control: '\uE009', Meta: '\uE03D', F5: '\uE035', ArrowRight: '\uE014' };
const MISSING = '파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.';

function writeBook(path, options = {}) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, makePdf({ label: path.split('/').at(-1).replace('.pdf', ''), ...options }));
  return path;
}

/** In the page: record the name of every host call the UI makes, from now on. */
function recordHostCalls() {
  const fetchForUi = window.fetch;
  window.__e2eCalls = [];
  window.fetch = (url, init) => {
    const text = String(url);
    if (text.startsWith('ipc://localhost/')) window.__e2eCalls.push(text.slice('ipc://localhost/'.length));
    return fetchForUi(url, init);
  };
}

/** What the window shows, read in the page. */
function screenState() {
  const q = (selector) => document.querySelector(selector);
  const toast = q('[data-toast]');
  const action = q('[data-toast-action]');
  return {
    library: !q('[data-view="library"]').hidden,
    reader: q('[data-view="reader"]').hidden ? null : q('[data-reader-title]').textContent,
    toast: toast.hidden ? null : q('[data-toast-text]').textContent,
    action: toast.hidden || action.hidden ? null : action.textContent,
    overlay: !q('[data-drop-overlay]').hidden,
    cards: [...document.querySelectorAll('.book-card')].map((card) => ({
      title: card.querySelector('.book-title').textContent,
      meta: card.querySelector('.book-meta').textContent,
      state: card.querySelector('.cover').dataset.state,
    })),
  };
}

async function waitForState(app, condition, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let state;
  for (;;) {
    state = await app.execute(screenState);
    if (condition(state)) return state;
    if (Date.now() > deadline) throw new Error(`the window did not settle: ${JSON.stringify(state, null, 1)}`);
    await sleep(100);
  }
}

/** Waits until the reader shows a drawn spread of the book with this title. */
async function readerShows(app, title) {
  const deadline = Date.now() + 30000;
  let state;
  for (;;) {
    state = await app.execute(readerState);
    const drawn = state.left[0] > 0 || state.right[0] > 0;
    if (state.shown && state.title === title && state.message === null && drawn) return;
    if (Date.now() > deadline) throw new Error(`the reader did not show ${title}: ${JSON.stringify(state)}`);
    await sleep(100);
  }
}

/** Waits until library.json holds `count` books. */
async function storedCount(app, count) {
  const deadline = Date.now() + 5000;
  const stored = () => JSON.parse(app.libraryText() ?? '{"books":[]}').books.length;
  while (stored() !== count && Date.now() < deadline) await sleep(100);
  assert.equal(stored(), count, 'books in library.json');
}

/** A screenshot once the typeface and every image are decoded and two frames have been drawn. */
async function screenshotSettled(app, name) {
  await app.execute(() => {
    const images = [...document.querySelectorAll('img')].map((image) => image.decode().catch(() => {}));
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    return Promise.all([document.fonts.ready, ...images]).then(frame).then(frame).then(() => true);
  });
  return app.screenshot(name);
}

async function pressKeys(app, keys) {
  await app.driver.perform([
    {
      type: 'key',
      id: 'keyboard',
      actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))],
    },
  ]);
}

/** Clears what an earlier case left: the toast goes, the reader goes back to the library. */
async function resetWindow(app) {
  await app.execute(() => {
    document.querySelector('[data-toast]').hidden = true;
    if (!document.querySelector('[data-view="reader"]').hidden) document.querySelector('[data-back]').click();
    window.__e2eCalls = [];
  });
  await waitForState(app, (state) => state.library && state.reader === null);
}

test('books come in by drops, dialogs and later launches', async (t) => {
  const app = await launchApp(t, {
    setup: ({ files }) => {
      for (const name of ['one', 'two-a', 'two-b', 'UPPER.PDF', 'dialog', 'shelf/f1', 'shelf/f2', 'later-a', 'later-b', 'while-a', 'while-b']) {
        writeBook(join(files, name.endsWith('.PDF') ? name : `${name}.pdf`));
      }
      mkdirSync(join(files, 'no-pdf'));
      writeFileSync(join(files, 'no-pdf', 'notes.txt'), 'not a book');
      writeFileSync(join(files, 'notes.txt'), 'not a book');
      writeBook(join(files, 'x.pdf', 'inner.pdf'));
    },
  });
  const { files } = app.dirs;
  const path = (name) => join(files, name);
  await app.execute(recordHostCalls);

  const drop = (...names) => app.ipc('automation/drop', { json: { paths: names.map(path) } });
  const dialog = (button, answer) => async () => {
    await app.ipc('automation/answer_dialog', { json: { paths: answer && answer.map(path) } });
    await app.driver.click(await app.driver.find(button));
  };
  // `reader`: the title shown in the reader afterwards, or null for the library; `toast`: its text or null.
  const cases = [
    { name: 'a drop of one new PDF opens it', act: () => drop('one.pdf'), reader: 'one', toast: null, count: 1 },
    { name: 'a drop of a PDF already in the library opens it', act: () => drop('one.pdf'), reader: 'one', toast: null, count: 1 },
    { name: 'a drop of two new PDFs adds both', act: () => drop('two-a.pdf', 'two-b.pdf'), reader: null, toast: '2권을 서재에 넣었어요', count: 3 },
    { name: 'a drop of the same two again', act: () => drop('two-a.pdf', 'two-b.pdf'), reader: null, toast: '이미 서재에 있는 책이에요', count: 3 },
    { name: 'a folder without PDFs and a text file', act: () => drop('no-pdf', 'notes.txt'), reader: null, toast: 'PDF를 찾지 못했어요', count: 3, scans: 2 },
    { name: 'a path ending in .PDF is taken without a folder scan', act: () => drop('UPPER.PDF'), reader: 'UPPER', toast: null, count: 4, scans: 0 },
    { name: 'a folder named x.pdf is scanned', act: () => drop('x.pdf'), reader: 'inner', toast: null, count: 5, scans: 1 },
    { name: 'the add-files dialog adds and opens', act: dialog('.library-bar [data-add-files]', ['dialog.pdf']), reader: 'dialog', toast: null, count: 6 },
    { name: 'the add-folder dialog adds a folder', act: dialog('.library-bar [data-add-folder]', ['shelf']), reader: null, toast: '2권을 서재에 넣었어요', count: 8 },
    { name: 'a cancelled dialog does nothing', act: dialog('.library-bar [data-add-files]', null), reader: null, toast: null, count: 8 },
    {
      name: 'a later launch with two PDFs while reading opens the first',
      from: 'one',
      act: () => app.runSecondLaunch(['later-a.pdf', 'later-b.pdf'], { cwd: files }),
      reader: 'later-a',
      toast: null,
      count: 10,
    },
    { name: 'a drop of two new PDFs while reading returns to the library', from: 'one', act: () => drop('while-a.pdf', 'while-b.pdf'), reader: null, toast: '2권을 서재에 넣었어요', count: 12 },
  ];
  for (const { name, from, act, reader, toast, count, scans } of cases) {
    await t.test(name, async () => {
      await resetWindow(app);
      if (from) {
        await drop(`${from}.pdf`);
        await readerShows(app, from);
        await app.execute(() => (window.__e2eCalls = []));
      }
      await act();
      if (reader) await readerShows(app, reader);
      // A toast, when one is due, comes last; without one, give a stray toast time to show.
      const state = toast
        ? await waitForState(app, (state) => state.toast === toast)
        : (await sleep(reader ? 300 : 1500), await app.execute(screenState));
      assert.deepEqual(
        { reader: state.reader, library: state.library, toast: state.toast, overlay: state.overlay },
        { reader, library: reader === null, toast, overlay: false },
      );
      await storedCount(app, count);
      if (scans !== undefined) {
        assert.equal((await app.execute(() => window.__e2eCalls)).filter((call) => call === 'list_pdfs').length, scans);
      }
    });
  }

  await t.test('no card stands for the folder named x.pdf', async () => {
    await resetWindow(app);
    const state = await waitForState(app, (state) => state.cards.some((card) => card.title === 'inner'));
    assert.deepEqual(state.cards.filter((card) => card.title === 'x' || card.state === 'missing'), []);
  });

  await t.test('library.json holds every book once', async () => {
    await sleep(500);
    const names = JSON.parse(app.libraryText()).books.map((book) => book.path.slice(files.length + 1)).sort();
    assert.deepEqual(names, ['UPPER.PDF', 'dialog.pdf', 'later-a.pdf', 'later-b.pdf', 'one.pdf', 'shelf/f1.pdf', 'shelf/f2.pdf', 'two-a.pdf', 'two-b.pdf', 'while-a.pdf', 'while-b.pdf', 'x.pdf/inner.pdf']);
  });

  await t.test('the drop overlay shows while files are dragged over the window', async () => {
    await resetWindow(app);
    await app.execute(() => window.__chaekpyeolchim.emit('shell:drag-drop', { kind: 'enter' }));
    assert.equal((await app.execute(screenState)).overlay, true);
    t.diagnostic(`screenshot: ${await screenshotSettled(app, 'app-drop-overlay')}`);
    await app.execute(() => window.__chaekpyeolchim.emit('shell:drag-drop', { kind: 'leave' }));
    assert.equal((await app.execute(screenState)).overlay, false);
  });
});

test('removing a book offers an undo for five seconds', async (t) => {
  let first;
  const app = await launchApp(t, {
    setup: (dirs) => {
      first = writeBook(join(dirs.files, 'first.pdf'), { pages: 10 });
      const second = writeBook(join(dirs.files, 'second.pdf'), { pages: 10, hue: 0.5 });
      const third = writeBook(join(dirs.files, 'third.pdf'), { pages: 10, hue: 0.7 });
      writeLibrary(dirs, [
        { path: first, title: '첫째 책', lastPage: 4, pageCount: 10, pageAspect: 0.7, lastOpenedAt: 3000 },
        { path: second, title: '둘째 책', lastPage: 6, pageCount: 10, pageAspect: 0.7, lastOpenedAt: 2000 },
        { path: third, title: '셋째 책', pageCount: 10, pageAspect: 0.7 },
      ]);
    },
  });
  const settled = (state) => state.cards.length === 3 && state.cards.every((card) => card.state === 'ready');
  const before = await waitForState(app, settled, 60000);
  const removeSecond = () => app.execute(() => document.querySelectorAll('.book-remove')[1].click());

  await t.test('undo within 5 s puts the book back with its place, progress and cover', async () => {
    await removeSecond();
    const removed = await waitForState(app, (state) => state.cards.length === 2);
    assert.deepEqual([removed.toast, removed.action], ['서재에서 뺐어요 — 둘째 책', '되돌리기']);
    t.diagnostic(`screenshot: ${await screenshotSettled(app, 'app-toast-undo')}`);
    await app.driver.click(await app.driver.find('[data-toast-action]'));
    const restored = await app.execute(screenState);
    assert.deepEqual(restored.cards, before.cards, 'the same cards in the same order, covers ready at once');
    assert.equal(restored.toast, null);
    await sleep(600);
    const stored = JSON.parse(app.libraryText()).books;
    assert.deepEqual(stored.map((book) => [book.title, book.lastPage]), [['첫째 책', 4], ['둘째 책', 6], ['셋째 책', 0]]);
  });

  await t.test('after 5 s the toast goes and the removal stays', async () => {
    await removeSecond();
    await waitForState(app, (state) => state.cards.length === 2 && state.toast !== null);
    const hidden = await waitForState(app, (state) => state.toast === null, 7000);
    assert.deepEqual(hidden.cards.map((card) => card.title), ['첫째 책', '셋째 책']);
    await sleep(600);
    assert.deepEqual(JSON.parse(app.libraryText()).books.map((book) => book.title), ['첫째 책', '셋째 책']);
  });

  await t.test('a book whose file went away gives the toast and the missing card, in the library', async () => {
    rmSync(first);
    await app.driver.click((await app.driver.findAll('.book-card .book-open'))[0]);
    const state = await waitForState(app, (state) => state.toast === MISSING && state.cards[0].state === 'missing');
    assert.deepEqual([state.library, state.reader, state.action], [true, null, null]);
  });
});

test('the about dialog: version, links in the browser, notices read afresh', async (t) => {
  const app = await launchApp(t);
  await app.driver.click(await app.driver.find('[data-about-open]'));
  const about = () =>
    app.execute(() => {
      const dialog = document.querySelector('[data-about]');
      const notices = dialog.querySelector('[data-licenses]');
      return {
        open: dialog.open,
        version: dialog.querySelector('[data-version]').textContent,
        notices: notices.hidden ? null : notices.textContent,
      };
    });

  await t.test('opens with the version of the shell', async () => {
    await app.waitFor(() => document.querySelector('[data-version]').textContent !== '');
    assert.deepEqual(await about(), { open: true, version: '버전 1.0.0', notices: null });
  });

  await t.test('the two links go to the default browser', async () => {
    for (const link of await app.driver.findAll('[data-about] [data-link]')) await app.driver.click(link);
    const deadline = Date.now() + 5000;
    while (app.openedLinks().length < 2 && Date.now() < deadline) await sleep(100);
    assert.deepEqual(app.openedLinks().sort(), ['https://chaekpyeolchim.app/', 'https://chaekpyeolchim.app/support']);
  });

  await t.test('the notices are fetched each time their box opens', async () => {
    await app.execute(recordNoticeFetches);
    const button = await app.driver.find('[data-licenses-open]');
    await app.driver.click(button);
    await app.waitFor(() => !document.querySelector('[data-licenses]').hidden);
    const shown = await about();
    assert.match(shown.notices, /PDF\.js/);
    t.diagnostic(`screenshot: ${await screenshotSettled(app, 'app-about-notices')}`);
    await app.driver.click(button);
    assert.equal((await about()).notices, null);
    await app.driver.click(button);
    await app.waitFor(() => !document.querySelector('[data-licenses]').hidden);
    assert.equal(await app.execute(() => window.__e2eNoticeFetches), 2);
  });

  await t.test('닫기 closes it', async () => {
    await app.execute(() => (document.querySelector('[data-licenses]').hidden = true));
    t.diagnostic(`screenshot: ${await screenshotSettled(app, 'app-about')}`);
    await app.driver.click(await app.driver.find('[data-about-close]'));
    assert.equal((await about()).open, false);
  });
});

function recordNoticeFetches() {
  const fetchForUi = window.fetch;
  window.__e2eNoticeFetches = 0;
  window.fetch = (url, init) => {
    if (String(url).endsWith('/THIRD-PARTY-NOTICES.txt')) window.__e2eNoticeFetches += 1;
    return fetchForUi(url, init);
  };
}

test('browser keys and the context menu are suppressed; Ctrl or Cmd + O opens the dialog', async (t) => {
  let book;
  const app = await launchApp(t, { setup: ({ files }) => (book = writeBook(join(files, 'book.pdf'), { pages: 4 })) });
  await app.execute(() => {
    window.__e2eMarker = true;
    window.__e2eKeys = [];
    // Runs after the application's own window handlers: records whether they refused the default.
    window.addEventListener('keydown', (event) => window.__e2eKeys.push([event.code, event.defaultPrevented]));
    window.addEventListener('contextmenu', (event) => window.__e2eKeys.push(['contextmenu', event.defaultPrevented]));
  });
  await app.execute(recordHostCalls);
  const dialogsAsked = async () => (await app.execute(() => window.__e2eCalls)).filter((call) => call === 'shell/open_files_dialog').length;

  const shortcuts = [
    { name: 'Ctrl + O', keys: [KEY.Control, 'o'] },
    { name: 'Cmd + O', keys: [KEY.Meta, 'o'] },
  ];
  for (const { name, keys } of shortcuts) {
    await t.test(`${name} opens the add-files dialog on the library screen`, async () => {
      const asked = await dialogsAsked();
      await app.ipc('automation/answer_dialog', { json: { paths: null } });
      await pressKeys(app, keys);
      await app.waitFor((asked) => window.__e2eCalls.filter((call) => call === 'shell/open_files_dialog').length > asked, [asked]);
    });
  }

  const refused = [
    { name: 'Ctrl + R', keys: [KEY.Control, 'r'], code: 'KeyR' },
    { name: 'Ctrl + P', keys: [KEY.Control, 'p'], code: 'KeyP' },
    { name: 'Ctrl + F', keys: [KEY.Control, 'f'], code: 'KeyF' },
    { name: 'Cmd + R', keys: [KEY.Meta, 'r'], code: 'KeyR' },
    { name: 'F5', keys: [KEY.F5], code: 'F5' },
  ];
  for (const { name, keys, code } of refused) {
    await t.test(`${name} does nothing`, async () => {
      await app.execute(() => (window.__e2eKeys = []));
      await pressKeys(app, keys);
      await sleep(300);
      const seen = await app.execute(() => window.__e2eKeys);
      assert.deepEqual(seen.filter(([key]) => key === code), [[code, true]]);
      assert.equal(await app.execute(() => window.__e2eMarker), true, 'the page was not reloaded');
    });
  }

  await t.test('the context menu never opens', async () => {
    await app.execute(() => (window.__e2eKeys = []));
    const target = await app.driver.find('.library-bar');
    await app.driver.perform([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: { 'element-6066-11e4-a52e-4f735466cecf': target }, x: 0, y: 0 },
          { type: 'pointerDown', button: 2 },
          { type: 'pointerUp', button: 2 },
        ],
      },
    ]);
    await app.waitFor(() => window.__e2eKeys.some(([key]) => key === 'contextmenu'));
    assert.deepEqual(await app.execute(() => window.__e2eKeys.filter(([key]) => key === 'contextmenu')), [['contextmenu', true]]);
    t.diagnostic(`screenshot: ${await app.screenshotScreen('app-no-context-menu')}`);
  });

  await t.test('Ctrl + O does nothing while reading', async () => {
    await app.ipc('automation/drop', { json: { paths: [book] } });
    await readerShows(app, 'book');
    const asked = await dialogsAsked();
    await pressKeys(app, [KEY.Control, 'o']);
    await sleep(500);
    assert.equal(await dialogsAsked(), asked);
  });
});

const closeCases = [
  { name: 'closing the window right after a page turn leaves that page in library.json', slowTasks: 0 },
  // Books on a slow or dead disk: the worker pool is busy for minutes, the save must not wait.
  { name: 'closing right after a page turn while 200 slow tasks are queued still saves that page', slowTasks: 200 },
];
for (const { name, slowTasks } of closeCases) {
  test(name, async (t) => {
    let book;
    const app = await launchApp(t, {
      setup: (dirs) => {
        book = writeBook(join(dirs.files, 'turn.pdf'), { pages: 12 });
        writeLibrary(dirs, [{ path: book, title: 'turn', pageCount: 12, pageAspect: 0.7, lastPage: 3 }]);
      },
    });
    // The page has loaded before the library has: wait for the shelf.
    await app.waitFor(() => document.querySelector('.book-card .book-open') !== null);
    await app.driver.click(await app.driver.find('.book-card .book-open'));
    await readerShows(app, 'turn');
    await sleep(800);
    assert.equal(JSON.parse(app.libraryText()).books[0].lastPage, 3);
    if (slowTasks > 0) {
      await app.ipc('automation/delay_tasks', { json: { command: 'file_info', ms: 1000 } });
      await app.execute((path, count) => {
        const request = { method: 'POST', body: JSON.stringify({ path }) };
        for (let i = 0; i < count; i += 1) fetch('ipc://localhost/file_info', request).catch(() => {});
      }, book, slowTasks);
    }
    await pressKeys(app, [KEY.ArrowRight]);
    await app.requestClose();
    const asked = Date.now();
    await app.waitForExit({ timeout: 20000 });
    t.diagnostic(`closed ${Date.now() - asked} ms after the request`);
    assert.equal(JSON.parse(app.libraryText()).books[0].lastPage, 5);
  });
}

test('every library save the host accepted is written before the process ends', async (t) => {
  const app = await launchApp(t);
  await app.ipc('automation/delay_tasks', { json: { command: 'save_library', ms: 300 } });
  // The window goes while the first save runs and two more wait in its lane.
  await app.execute(() => {
    for (const json of ['"first"', '"second"', '"last"']) {
      fetch('ipc://localhost/save_library', { method: 'POST', body: JSON.stringify({ json }) }).catch(() => {});
    }
    setTimeout(() => fetch('ipc://localhost/shell/destroy', { method: 'POST', body: '{}' }).catch(() => {}), 100);
  });
  // The instance stops answering on its socket before it finishes the saves: give them time.
  await app.waitForExit();
  const deadline = Date.now() + 5000;
  while (app.libraryText() !== '"last"' && Date.now() < deadline) await sleep(100);
  assert.equal(app.libraryText(), '"last"');
});

test('a start-up that fails shows the one-line failure page', async (t) => {
  const app = await launchApp(t);
  // The page's own entry script run once more, in a page that lacks the toast.
  const text = await app.execute(async () => {
    window.__e2eErrors = [];
    const logError = console.error;
    console.error = (...data) => {
      window.__e2eErrors.push(data.map(String).join(' '));
      logError(...data);
    };
    document.querySelector('[data-toast]').remove();
    await import(`${document.querySelector('script[type="module"]').src}?again`);
    for (let tries = 0; tries < 100 && document.body.children.length > 0; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return document.body.textContent;
  });
  assert.equal(text, '책펼침을 시작하지 못했어요: 화면 요소가 없습니다: [data-toast]');
  const logged = await app.execute(() => window.__e2eErrors);
  assert.deepEqual(logged, ['책펼침을 시작하지 못했습니다 Error: 화면 요소가 없습니다: [data-toast]']);
});
