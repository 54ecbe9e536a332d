// The library file in the real application when it cannot be read, cannot be written or is not a
// library: what the user is told, what stays on disk, and what the next start reads.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { writeTinyPdf } from './fixtures.js';
import { launchApp } from './harness.js';

const APP_ID = 'app.chaekpyeolchim.desktop';
const UNREADABLE = '서재 파일을 읽지 못했어요. 이번에 바꾸는 내용은 저장되지 않아요.';
const UNSAVED = '서재를 저장하지 못했어요. 바꾼 내용이 다음에 열 때 없을 수 있어요.';

/** The toast's text, or null while it is hidden; runs in the page. */
function toastText() {
  return document.querySelector('[data-toast]').hidden ? null : document.querySelector('[data-toast-text]').textContent;
}

async function waitForToast(app, text) {
  try {
    await app.waitFor((text) => document.querySelector('[data-toast-text]').textContent === text && !document.querySelector('[data-toast]').hidden, [text]);
  } catch (error) {
    error.message += `\ntoast: ${await app.execute(toastText)}`;
    throw error;
  }
}

/** Drops new tiny PDFs of these names (two or more end in a toast, in the library). */
function dropBooks(app, ...names) {
  const paths = names.map((name) => writeTinyPdf(join(app.dirs.files, `${name}.pdf`)));
  return app.ipc('automation/drop', { json: { paths } });
}

/** The titles in library.json, or null while there is no library in it. */
function storedTitles(app) {
  try {
    return JSON.parse(app.libraryText()).books.map((book) => book.title);
  } catch {
    return null;
  }
}

async function waitForStoredTitles(app, titles) {
  const deadline = Date.now() + 5000;
  while (JSON.stringify(storedTitles(app)) !== JSON.stringify(titles) && Date.now() < deadline) await sleep(100);
  assert.deepEqual(storedTitles(app), titles);
}

/** Closes the window as the user does and waits until the process has ended. */
async function closeWindow(app) {
  // With nothing left to write the window may be gone before the request is answered.
  await app.ipc('automation/request_close', { json: {} }).catch(() => {});
  await app.waitForExit();
}

const hideToast = (app) => app.execute(() => (document.querySelector('[data-toast]').hidden = true));

test('a library.json that is a folder is reported, never written, and left as it was', async (t) => {
  const app = await launchApp(t, {
    setup: ({ data }) => {
      mkdirSync(join(data, APP_ID, 'library.json'), { recursive: true });
      writeFileSync(join(data, APP_ID, 'library.json', 'keep.txt'), 'not a library');
    },
  });
  await waitForToast(app, UNREADABLE);
  t.diagnostic(`screenshot: ${await app.screenshot('library-unreadable-toast')}`);
  await dropBooks(app, 'a', 'b');
  await waitForToast(app, '2권을 서재에 넣었어요');
  await closeWindow(app);
  assert.ok(statSync(join(app.dataDir, 'library.json')).isDirectory());
  assert.deepEqual(readdirSync(join(app.dataDir, 'library.json')), ['keep.txt']);
  assert.equal(readFileSync(join(app.dataDir, 'library.json', 'keep.txt'), 'utf8'), 'not a library');
  assert.deepEqual(readdirSync(app.dataDir).filter((name) => name.startsWith('library')), ['library.json']);
});

test('a library that cannot be saved says so once, saves again when it can, and says so at close', async (t) => {
  const app = await launchApp(t);
  // The data folder replaced by a file: no save reaches library.json (a read-only mode would not stop
  // root). Moved away in one step, since the app may be writing a cover into it.
  let moves = 0;
  const breakDataFolder = () => {
    moves += 1;
    renameSync(app.dataDir, `${app.dataDir}.moved-${moves}`);
    writeFileSync(app.dataDir, '');
  };
  await dropBooks(app, 'a', 'b');
  await waitForStoredTitles(app, ['a', 'b']);

  await t.test('the first failed save shows the toast', async () => {
    breakDataFolder();
    await dropBooks(app, 'c', 'd');
    await waitForToast(app, UNSAVED);
    t.diagnostic(`screenshot: ${await app.screenshot('library-unsaved-toast')}`);
  });

  await t.test('a second failed save does not show it again', async () => {
    await dropBooks(app, 'e', 'f');
    await waitForToast(app, '2권을 서재에 넣었어요');
    await sleep(1500);
    assert.equal(await app.execute(toastText), '2권을 서재에 넣었어요');
  });

  await t.test('the next change once the folder is back saves every change', async () => {
    rmSync(app.dataDir);
    await dropBooks(app, 'g', 'h');
    await waitForStoredTitles(app, ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']);
  });

  await t.test('failing again after a good save is told again, and once more at close', async () => {
    breakDataFolder();
    await dropBooks(app, 'i', 'j');
    await waitForToast(app, UNSAVED);
    await hideToast(app);
    await app.ipc('automation/request_close', { json: {} });
    await waitForToast(app, UNSAVED);
    await app.waitForExit();
  });
});

// Files that are no library, whose bytes must come back exactly: text that is not JSON, and bytes
// that are not UTF-8 text at all (a library written by hand in another encoding, a broken disk block).
const NOT_LIBRARIES = [
  ['not JSON', Buffer.from('{"books": [ {"path": "/책.pdf"} \u0000\r\n 책펼침')],
  ['not UTF-8', Buffer.concat([Buffer.from('{"books": [{"path": "/'), Buffer.from([0xc3, 0xa5, 0xff, 0xfe, 0xb1]), Buffer.from('.pdf"}]}')])],
];

for (const [kind, unreadable] of NOT_LIBRARIES) test(`a library.json that is ${kind} is set aside byte for byte at the first change`, async (t) => {
  const first = await launchApp(t, {
    setup: ({ data }) => {
      mkdirSync(join(data, APP_ID), { recursive: true });
      writeFileSync(join(data, APP_ID, 'library.json'), unreadable);
    },
  });
  await t.test('it starts as an empty library, without a toast', async () => {
    await first.waitFor(() => document.querySelectorAll('.book-card').length === 0 && document.readyState === 'complete');
    await sleep(500);
    assert.equal(await first.execute(toastText), null);
  });

  await t.test('the first change keeps the old bytes as library.json.bad-<ms> and saves the new library', async () => {
    await dropBooks(first, 'a', 'b');
    await waitForStoredTitles(first, ['a', 'b']);
    const setAside = readdirSync(first.dataDir).filter((name) => name.startsWith('library.json.bad-'));
    assert.equal(setAside.length, 1, readdirSync(first.dataDir).join(' '));
    assert.match(setAside[0], /^library\.json\.bad-\d+$/);
    assert.deepEqual(readFileSync(join(first.dataDir, setAside[0])), unreadable);
    await dropBooks(first, 'c', 'd');
    await waitForStoredTitles(first, ['a', 'b', 'c', 'd']);
    assert.equal(readdirSync(first.dataDir).filter((name) => name.startsWith('library.json.bad-')).length, 1);
    await closeWindow(first);
  });

  await t.test('a restart reads the new library', async (st) => {
    const restarted = await launchApp(st, { setup: ({ data }) => cpSync(join(first.dirs.data, APP_ID), join(data, APP_ID), { recursive: true }) });
    const titles = await restarted.waitFor(() => {
      const cards = [...document.querySelectorAll('.book-card .book-title')].map((title) => title.textContent);
      return cards.length === 4 && cards.sort();
    });
    assert.deepEqual(titles, ['a', 'b', 'c', 'd']);
  });
});

test('a launch while the closing instance still writes its last save waits for it, then reads it', async (t) => {
  const app = await launchApp(t);
  await dropBooks(app, 'a', 'b');
  await waitForStoredTitles(app, ['a', 'b']);
  // A slow disk: every later save waits 8 s, longer than the window waits for the page to close (5 s).
  await app.ipc('automation/delay_tasks', { json: { command: 'save_library', ms: 8000 } });
  await dropBooks(app, 'c', 'd');
  await sleep(500);
  await app.requestClose();
  // The window has gone; the save of c and d is still on its way to the disk.
  await sleep(6000);
  assert.deepEqual(storedTitles(app), ['a', 'b']);
  const later = writeTinyPdf(join(app.dirs.files, 'e.pdf'));
  const stop = new AbortController();
  const launch = app.runSecondLaunch([later], { timeout: 40000, signal: stop.signal });
  const wanted = ['a', 'b', 'c', 'd', 'e'];
  const deadline = Date.now() + 30000;
  while (JSON.stringify(storedTitles(app)) !== JSON.stringify(wanted) && Date.now() < deadline) await sleep(200);
  const titles = storedTitles(app);
  stop.abort();
  const { stderr } = await launch;
  assert.deepEqual(titles, wanted, stderr);
});
