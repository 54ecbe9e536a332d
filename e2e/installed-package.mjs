// e2e/installed-package.mjs — the installed Debian package as a desktop uses it: the entry is found
// and made the handler of PDFs, a PDF opened through the entry starts the window, and a second PDF
// opened the same way lands in that window. tools/install-test.sh installs the package, runs this
// file and removes the package again; it is not part of the e2e suite.
//
// GIO starts the application and leaves at once, so the application is adopted by the nearest
// ancestor that asked to adopt orphans: this process must be one (install-test.sh sees to it),
// because the application under automation ends when its parent is gone.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readlinkSync } from 'node:fs';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from './corpus.js';
import { launchApp } from './harness.js';
import { readerState } from './reader-state.js';

const ENTRY_ID = 'app.chaekpyeolchim.desktop.desktop';
const ENTRY = `/usr/share/applications/${ENTRY_ID}`;
const INSTALLED_BINARY = '/usr/bin/chaekpyeolchim';

/** Runs a desktop tool, prints the command and what it said, and returns that. */
function run(command, args, env) {
  const output = execFileSync(command, args, { env, encoding: 'utf8' }).trim();
  console.log(`$ ${[command, ...args].join(' ')}${output ? `\n${output}` : ''}`);
  return output;
}

/**
 * Opens a PDF with the entry as a file manager's "Open with" does: GIO runs the entry's Exec line.
 * The application inherits GIO's output, so that goes to ours, not to a pipe read until it closes.
 */
function openWithEntry(pdf, env) {
  const args = ['launch', ENTRY, pdf];
  console.log(`$ gio ${args.join(' ')}`);
  const result = spawnSync('gio', args, { env, stdio: ['ignore', 'inherit', 'inherit'] });
  assert.equal(result.status, 0, `gio launch failed: ${result.error ?? `status ${result.status}`}`);
}

/** The running processes of the installed binary (other builds of the app on this machine not counted). */
function installedProcesses() {
  return readdirSync('/proc').filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/exe`) === INSTALLED_BINARY;
    } catch {
      return false;
    }
  });
}

/** Polls `check` (it may give a promise) until it holds, for up to `timeout` ms. */
async function until(check, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
    await sleep(100);
  }
}

/** Waits until the window shows the book titled `title` with its first page drawn; says what it shows. */
async function waitForBook(app, title) {
  let state;
  const drawn = async () => {
    state = await app.execute(readerState);
    return state.title === title && state.right[0] > 0;
  };
  await until(drawn, `the window shows ${title}`, 30000);
  console.log(`the window shows ${title}: ${state.label}, right page ${state.right.join(' × ')} px`);
}

test('two PDFs opened through the installed entry land in one window', async (t) => {
  assert.ok(existsSync(ENTRY), `no desktop entry at ${ENTRY}: install the package first`);
  const first = corpusBook('text-book.pdf');
  const second = corpusBook('한국사 개론 (OCR).pdf');
  const app = await launchApp(t, {
    windowManager: true,
    launch: (env) => {
      // The test's own XDG_CONFIG_HOME holds this choice: the user's handler of PDFs stays as it was.
      run('xdg-mime', ['default', ENTRY_ID, 'application/pdf'], env);
      assert.equal(run('xdg-mime', ['query', 'default', 'application/pdf'], env), ENTRY_ID);
      const handlers = run('gio', ['mime', 'application/pdf'], env);
      assert.match(handlers, new RegExp(`^Default application for .+: ${ENTRY_ID.replaceAll('.', '\\.')}$`, 'm'));
      assert.match(handlers, new RegExp(`^Registered applications:\\n(\\t.+\\n)*\\t${ENTRY_ID.replaceAll('.', '\\.')}$`, 'm'));
      openWithEntry(first, env);
    },
  });
  await waitForBook(app, 'text-book');
  assert.equal(installedProcesses().length, 1);
  // Left in the page: still there after the second launch only if that launch reached this window.
  await app.execute(() => (window.__firstLaunch = true));
  const windows = await app.driver.command('GET', '/window/handles');

  // The second launch hands its file to the running window and ends: no automation of its own.
  const { CHAEKPYEOLCHIM_AUTOMATION, WEBKIT_INSPECTOR_SERVER, ...desktopEnv } = app.env;
  openWithEntry(second, desktopEnv);
  await waitForBook(app, '한국사 개론');
  assert.equal(await app.execute(() => window.__firstLaunch), true, 'the page of the first launch was replaced');
  assert.deepEqual(await app.driver.command('GET', '/window/handles'), windows);
  await until(() => installedProcesses().length === 1, 'the second launch ended');
  const savedPaths = () => JSON.parse(app.libraryText() ?? '{"books": []}').books.map((book) => book.path);
  await until(() => savedPaths().length === 2, 'both books are saved in the library');
  assert.deepEqual(savedPaths().sort(), [first, second].sort());
  console.log(`screenshot of the window: ${app.screenshotScreen('installed-package')}`);

  // Closing the window ends the one process. The page goes away with the request, so its reply may be lost.
  await app.requestClose().catch(() => {});
  await app.waitForExit();
  assert.deepEqual(installedProcesses(), []);
});
