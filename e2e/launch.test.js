// Launches: files from the first launch's command line, a later launch handing over to the running
// instance, a start-up that fails, and closing through the page's hook.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { writeTinyPdf } from './fixtures.js';
import { binary, launchApp } from './harness.js';

// In the page: keep the UI from collecting pending files (so that the test can), and count the
// open-files events. The test then calls take_pending_files itself through window.__e2eTake.
function holdPendingFiles() {
  const fetchForUi = window.fetch;
  window.__e2eTake = () =>
    fetchForUi('ipc://localhost/take_pending_files', { method: 'POST', body: '{}' }).then((response) => response.json());
  window.fetch = (url, init) =>
    String(url).endsWith('/take_pending_files') ? new Promise(() => {}) : fetchForUi(url, init);
  window.__e2eOpenFiles = 0;
  window.__chaekpyeolchim.listen('open-files', () => (window.__e2eOpenFiles += 1));
}

test('a first launch queues the PDFs of its command line', async (t) => {
  const app = await launchApp(t, {
    args: ['a.pdf', 'notes.txt', 'missing.pdf', 'x.pdf'],
    setup: ({ files }) => {
      writeTinyPdf(join(files, 'a.pdf'));
      writeFileSync(join(files, 'notes.txt'), 'not a book');
      mkdirSync(join(files, 'x.pdf'));
    },
  });
  // The page collects the queue at start and adds it to the library, joined to the launch's
  // folder: the next launch may start anywhere and must still find the book.
  const expected = join(app.dirs.files, 'a.pdf');
  const deadline = Date.now() + 10000;
  while (!app.libraryText()?.includes(JSON.stringify(expected)) && Date.now() < deadline) await sleep(100);
  const library = app.libraryText() ?? '';
  assert.deepEqual(JSON.parse(library).books.map((book) => book.path), [expected]);
  for (const dropped of ['notes.txt', 'missing.pdf', 'x.pdf']) assert.ok(!library.includes(dropped), dropped);
});

test('a later launch hands its files over to the running window and ends', async (t) => {
  const app = await launchApp(t, { windowManager: true });
  const { files } = app.dirs;
  writeTinyPdf(join(files, 'b.pdf'));
  const absolute = writeTinyPdf(join(app.dirs.root, 'c.pdf'));
  await app.execute(holdPendingFiles);

  await t.test('relative paths are joined to the later launch’s folder', async () => {
    const second = await app.runSecondLaunch(['b.pdf', absolute, 'notes.txt', 'gone.pdf'], { cwd: files });
    assert.deepEqual({ code: second.code, stderr: second.stderr }, { code: 0, stderr: '' });
    await app.waitFor(() => window.__e2eOpenFiles === 1);
    assert.deepEqual(await app.execute(() => window.__e2eTake()), [join(files, 'b.pdf'), absolute]);
    assert.deepEqual(await app.execute(() => window.__e2eTake()), []);
  });

  await t.test('a launch without files only brings the window back', async () => {
    await app.driver.command('POST', '/window/minimize', {});
    await app.waitFor(() => document.visibilityState === 'hidden');
    const second = await app.runSecondLaunch([]);
    assert.equal(second.code, 0);
    await app.waitFor(() => document.visibilityState === 'visible');
    await sleep(300);
    assert.equal(await app.execute(() => window.__e2eOpenFiles), 1);
  });
});

test('a start-up that fails says so and shows no window', () => {
  const root = mkdtempSync(join(tmpdir(), 'chaekpyeolchim-e2e-'));
  try {
    const runtime = join(root, 'runtime');
    mkdirSync(runtime, { mode: 0o700 });
    const env = { ...process.env, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: root };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(binary, ['book.pdf'], { env, encoding: 'utf8', timeout: 15000 });
    assert.notEqual(result.status, 0);
    assert.match(result.stderr, /^책펼침 데스크톱을 시작하지 못했습니다: .+/);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('closing the window waits for the page’s close hook', async (t) => {
  const app = await launchApp(t);
  await app.execute(() => {
    window.__e2eCloseHook = 'idle';
    window.__chaekpyeolchim.setCloseHook(async () => {
      window.__e2eCloseHook = 'running';
      await new Promise((resolve) => (window.__e2eFinishClose = resolve));
      await fetch('ipc://localhost/shell/destroy', { method: 'POST', body: '{}' });
    });
  });
  await app.requestClose();
  await app.waitFor(() => window.__e2eCloseHook === 'running');
  await sleep(1000);
  assert.equal(await app.instanceRunning(), true, 'closed before the hook finished');
  await app.execute(() => window.__e2eFinishClose()).catch(() => {});
  await app.waitForExit();
});

test('a page that never finishes its close hook does not keep the window open', async (t) => {
  const app = await launchApp(t);
  await app.execute(() => window.__chaekpyeolchim.setCloseHook(() => new Promise(() => {})));
  const asked = Date.now();
  await app.requestClose();
  await app.waitForExit({ timeout: 15000 });
  const waited = Date.now() - asked;
  assert.ok(waited >= 4000, `closed after ${waited} ms, before the page had its time`);
});
