// Books that are odd or break while they are read, in the real application: each one ends in the
// reader's message or in empty pages within a bound, never in a reader that waits for ever, and the
// application stays usable: back to the library, and the next book opens and shows its pages.
// (Encrypted, truncated, empty and foreign files, rotated pages and a file deleted while it is read
// are covered by reader.test.js.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  closeSync,
  copyFileSync,
  mkdirSync,
  openSync,
  renameSync,
  rmdirSync,
  symlinkSync,
} from 'node:fs';
import { basename, join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from './corpus.js';
import { reducedMotion, writeLibrary } from './fixtures.js';
import { launchApp } from './harness.js';
import { storedBook } from './reader-input.js';
import { readerState } from './reader-state.js';

// A hang check generous enough for a loaded two-core machine, not a speed goal.
const BOUND_MS = 20000;
const OPENING_MESSAGE = '책을 여는 중…';
const OPEN_FAILED = 'PDF를 열 수 없어요.';
// How the host reports a read the disk could not do.
const READ_FAILURE = 'Input/output error (os error 5)';
const ARROW_RIGHT = '\uE014';

const titleOf = (path) => basename(path, '.pdf');

/** Writes library.json with these books, so that each one has a card on the shelf. */
function libraryOf(dirs, paths) {
  writeLibrary(dirs, paths.map((path) => ({ path, title: titleOf(path) })), { firstAddedAt: 1704067200000 });
}

/**
 * Runs `action`, then waits, at most BOUND_MS, until the reader shows the book titled `title` in the
 * wanted state: `message` (a text the message starts with) or `label` with `sides` drawn (true) or
 * empty (false). Gives the time it took.
 */
async function settles(app, { title, message, label, sides = {} }, action) {
  const since = Date.now();
  await action();
  try {
    await app.waitFor(
      (title, message, label, sides) => {
        const q = (selector) => document.querySelector(selector);
        const shown = q('[data-reader-message]');
        if (q('[data-view="reader"]').hidden || q('[data-reader-title]').textContent !== title) return false;
        if (message !== null) return !shown.hidden && shown.textContent.startsWith(message);
        if (!shown.hidden || q('[data-page-label]').textContent !== label) return false;
        return Object.entries(sides).every(([side, drawn]) => q(`[data-page="${side}"]`).width > 0 === drawn);
      },
      [title, message ?? null, label ?? null, sides],
      { timeout: BOUND_MS },
    );
  } catch (error) {
    error.message += `\nreader: ${JSON.stringify(await app.execute(readerState))}`;
    throw error;
  }
  const took = Date.now() - since;
  assert.ok(took < BOUND_MS, `took ${took} ms`);
  return took;
}

/** Activates the book's card on the shelf, as the user does. */
async function openFromShelf(app, path) {
  await app.driver.click(await app.driver.find(`.book-card .book-open[title="${path}"]`));
}

function press(app, value) {
  return app.driver.perform([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
}

/** The back button: the reader closes and the library is shown. */
async function backToLibrary(app) {
  await app.driver.click(await app.driver.find('[data-back]'));
  await app.waitFor(
    () => document.querySelector('[data-view="reader"]').hidden && !document.querySelector('[data-view="library"]').hidden,
  );
}

/** Back to the library and into `path`, a good book, which must show its first spread. */
async function stillUsable(app, path, label) {
  await backToLibrary(app);
  return settles(app, { title: titleOf(path), label, sides: { right: true } }, () => openFromShelf(app, path));
}

/** Waits until every card on the shelf has its cover made, so that no cover reads a book meanwhile. */
function coversMade(app, count) {
  return app.waitFor(
    (count) => {
      const states = [...document.querySelectorAll('.book-card .cover')].map((frame) => frame.dataset.state);
      return states.length === count && states.every((state) => state === 'ready');
    },
    [count],
    { timeout: 60000, interval: 200 },
  );
}

test('thin.pdf, a page half a point wide, shows that page one pixel wide and leaves the app usable', async (t) => {
  const thin = corpusBook('thin.pdf');
  const good = corpusBook('two-page.pdf');
  const app = await launchApp(t, { setup: (dirs) => libraryOf(dirs, [thin, good]) });
  // Its cover is made from the same thin page.
  await coversMade(app, 2);

  const took = await settles(app, { title: 'thin', label: '1 / 1쪽', sides: { left: false, right: true } }, () =>
    openFromShelf(app, thin),
  );
  const shown = await app.execute(readerState);
  // 0.5 × 842 pt rendered 1000 px high would be 0.59 px wide: at least one pixel is drawn.
  assert.deepEqual(shown.right, [1, Math.floor(842 * (1000 / 842))]);
  assert.equal(shown.message, null);
  assert.deepEqual(shown.slider, { value: 0, max: 0, disabled: false });
  t.diagnostic(`thin.pdf shown after ${took} ms`);

  // On the shelf, where it now also heads the continue-reading section, its cover keeps a card's
  // size instead of stretching the page out of reach; the other book opens from its card.
  await backToLibrary(app);
  const frames = await app.execute(() =>
    [...document.querySelectorAll('[data-view="library"] .cover')].map((frame) => {
      const { width, height } = frame.getBoundingClientRect();
      return { state: frame.dataset.state, width, height };
    }),
  );
  assert.equal(frames.length, 3);
  for (const frame of frames) assert.ok(frame.state === 'ready' && frame.height <= 2 * frame.width, JSON.stringify(frames));
  const next = await settles(app, { title: 'two-page', label: '1 / 2쪽', sides: { right: true } }, () => openFromShelf(app, good));
  t.diagnostic(`two-page.pdf shown after ${next} ms`);
});

/**
 * Makes `path` unreadable for the app, which runs as this process's user, and gives the function
 * that makes it readable again. Mode 000 does it for an ordinary user; root (as in CI) reads through
 * any mode, so for root a folder takes the file's place: opening it still works, reading it fails
 * with EISDIR, a real failure of the host's read as a damaged disk or lost permission would give.
 */
function makeUnreadable(path) {
  chmodSync(path, 0);
  try {
    closeSync(openSync(path, 'r'));
  } catch {
    return { how: 'mode 000', restore: () => chmodSync(path, 0o644) };
  }
  const aside = `${path}.aside`;
  renameSync(path, aside);
  mkdirSync(path);
  return {
    how: 'a folder in its place (root reads through mode 000)',
    restore: () => {
      rmdirSync(path);
      renameSync(aside, path);
      chmodSync(path, 0o644);
    },
  };
}

test('a large book whose file becomes unreadable while it is read shows empty pages, and opens afresh when readable', async (t) => {
  let book;
  const good = corpusBook('two-page.pdf');
  const app = await launchApp(t, {
    setup: (dirs) => {
      reducedMotion(dirs);
      // 122 MiB, read by ranges: most of it is never read while the first spreads are shown.
      book = join(dirs.files, 'scanned.pdf');
      copyFileSync(corpusBook('scanned-book.pdf'), book);
      libraryOf(dirs, [book, good]);
    },
  });
  await coversMade(app, 2);
  await settles(app, { title: 'scanned', label: '1 / 400쪽', sides: { right: true } }, () => openFromShelf(app, book));
  // The neighbours are rendered meanwhile; spreads further on are not read yet.
  await sleep(3000);
  await app.recordErrors();

  const unreadable = makeUnreadable(book);
  t.diagnostic(`unreadable by ${unreadable.how}`);
  try {
    await t.test('spreads not read yet show empty pages, and turning on still works', async () => {
      const empty = { left: false, right: false };
      // The slider let go at spread 100, as a drag would.
      const jump = await settles(app, { title: 'scanned', label: '200-201 / 400쪽', sides: empty }, () =>
        app.execute(() => {
          const slider = document.querySelector('[data-page-slider]');
          slider.value = '100';
          slider.dispatchEvent(new Event('change'));
        }),
      );
      await app.screenshot('broken-book-unreadable');
      const turn = await settles(app, { title: 'scanned', label: '202-203 / 400쪽', sides: empty }, () => press(app, ARROW_RIGHT));
      t.diagnostic(`empty pages after ${jump} ms (jump) and ${turn} ms (turn)`);
      const logged = await app.loggedErrors();
      assert.ok(
        logged.some((line) => /^PDF \d+~\d+ 바이트 읽기 실패 .*\(os error (13|21)\)/.test(line)),
        `errors logged:\n${logged.join('\n')}`,
      );
    });
  } finally {
    unreadable.restore();
  }

  await t.test('the library and another book still work', async () => {
    t.diagnostic(`two-page.pdf shown after ${await stillUsable(app, good, '1 / 2쪽')} ms`);
  });

  await t.test('readable again, the book opens afresh at the spread it was left on', async () => {
    await backToLibrary(app);
    const both = { left: true, right: true };
    const took = await settles(app, { title: 'scanned', label: '202-203 / 400쪽', sides: both }, () => openFromShelf(app, book));
    t.diagnostic(`scanned.pdf shown again after ${took} ms`);
  });
});

/**
 * Counts every read of book bytes the page makes and makes read number window.failRead fail as the
 * host fails one: the fast path hands it on to read_range, whose reply is the host's failure.
 * window.reads holds each read as {offset, length, opening} (whether the reader was still opening).
 */
function injectReadFailures(app, failure) {
  return app.execute(
    (failure, opening) => {
      window.reads = [];
      window.failRead = 0;
      const fast = window.__chaekpyeolchimReadRange;
      const failing = new Set();
      window.__chaekpyeolchimReadRange = (path, offset, length) => {
        const message = document.querySelector('[data-reader-message]');
        window.reads.push({ offset, length, opening: !message.hidden && message.textContent === opening });
        if (window.reads.length === window.failRead) {
          failing.add(JSON.stringify([path, offset, length]));
          return null;
        }
        return typeof fast === 'function' ? fast(path, offset, length) : null;
      };
      const send = window.fetch;
      window.fetch = (input, init) => {
        if (String(input).endsWith('/read_range')) {
          const { path, offset, length } = JSON.parse(init.body);
          if (failing.delete(JSON.stringify([path, offset, length]))) {
            const headers = { 'Content-Type': 'application/json' };
            return Promise.resolve(new Response(JSON.stringify(failure), { status: 500, headers }));
          }
        }
        return send(input, init);
      };
    },
    failure,
    OPENING_MESSAGE,
  );
}

test('a read that fails halfway through an opening ends it with the message, and the book opens once reads work', async (t) => {
  // A scan over 8 MiB, opened from its own objects, and one with a cross-reference stream, which only
  // PDF.js opens, with their first pages' labels. One book under several names, one per opening: each
  // name is opened afresh, not from the cache of open books.
  const kinds = ['scan', 'pdfjs'];
  const firstLabels = { scan: '1 / 26쪽', pdfjs: '1 / 30쪽' };
  const names = kinds.flatMap((kind) => ['probe', 'first-read', 'second-read', 'late-read'].map((name) => `${kind}-${name}`));
  const good = corpusBook('two-page.pdf');
  const paths = {};
  const app = await launchApp(t, {
    setup: (dirs) => {
      const sources = { scan: corpusBook('over-8MiB.pdf'), pdfjs: join(dirs.files, 'xref-stream.pdf') };
      execFileSync('qpdf', ['--object-streams=generate', '--empty', '--pages', corpusBook('scanned-book.pdf'), '1-30', '--', sources.pdfjs]);
      for (const name of names) {
        paths[name] = join(dirs.files, `${name}.pdf`);
        symlinkSync(sources[name.split('-')[0]], paths[name]);
      }
      libraryOf(dirs, [...names.map((name) => paths[name]), good]);
    },
  });
  // Once a book's first spread is shown, PDF.js opens it (for a scan, only then) to measure its
  // pages: those reads, made after the book is left, must not be taken for the next opening's.
  const backgroundDone = (path) => storedBook(app, path, (record) => record.widePages !== undefined, { timeout: BOUND_MS });
  await coversMade(app, names.length + 1);
  await injectReadFailures(app, READ_FAILURE);
  await app.recordErrors();

  for (const kind of kinds) {
    // A clean opening tells how many reads an opening of this book makes.
    await settles(app, { title: `${kind}-probe`, label: firstLabels[kind], sides: { right: true } }, () => openFromShelf(app, paths[`${kind}-probe`]));
    const openingReads = (await app.execute(() => window.reads)).filter((read) => read.opening).length;
    await backgroundDone(paths[`${kind}-probe`]);
    await backToLibrary(app);
    // Reads 1 and 2 are the book's start and end, read at once before anything else: their failure
    // fails the opening directly. That is all a scan's opening reads; PDF.js's opening goes on with
    // reads its range source makes (the first of them read 3), whose failure is logged with the range.
    if (kind === 'scan') assert.equal(openingReads, 2, `a scan's opening of ${openingReads} reads`);
    else assert.ok(openingReads > 2, `an opening of ${openingReads} reads`);
    const cases = [
      ['first-read', 1, false],
      ['second-read', 2, false],
      ...(kind === 'pdfjs' ? [['late-read', 3, true]] : []),
    ];
    for (const [reading, failRead, logsRange] of cases) {
      const name = `${kind}-${reading}`;
      await t.test(`${kind}: read ${failRead} of ${openingReads} fails`, async () => {
        await app.execute((failRead) => {
          window.reads = [];
          window.loggedErrors = [];
          window.failRead = failRead;
        }, failRead);
        const took = await settles(app, { title: name, message: OPEN_FAILED }, () => openFromShelf(app, paths[name]));
        const shown = await app.execute(readerState);
        assert.equal(shown.message, `${OPEN_FAILED}\n${READ_FAILURE}`);
        assert.deepEqual([shown.label, shown.slider.disabled, shown.left, shown.right], ['', true, [0, 0], [0, 0]]);
        const failed = (await app.execute(() => window.reads))[failRead - 1];
        assert.ok(failed?.opening, `read ${failRead} was not made while opening: ${JSON.stringify(failed)}`);
        const logged = await app.loggedErrors();
        const rangeFailed = logged.filter((line) => line.startsWith(`PDF ${failed.offset}~`) && line.endsWith(READ_FAILURE));
        assert.equal(rangeFailed.length, logsRange ? 1 : 0, `errors logged:\n${logged.join('\n')}`);
        t.diagnostic(`message after ${took} ms; logged: ${JSON.stringify(logged)}`);
        if (logsRange) await app.screenshot('broken-book-read-failed');

        await app.execute(() => (window.failRead = 0));
        await backToLibrary(app);
        const firstSpread = { title: name, label: firstLabels[kind], sides: { right: true } };
        const again = await settles(app, firstSpread, () => openFromShelf(app, paths[name]));
        await backgroundDone(paths[name]);
        const next = await stillUsable(app, good, '1 / 2쪽');
        t.diagnostic(`opened afresh after ${again} ms; another book after ${next} ms`);
        await backToLibrary(app);
      });
    }
  }
});
