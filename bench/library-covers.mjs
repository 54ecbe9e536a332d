// bench/library-covers.mjs — covers on the library screen, in the real application.
//
//   node bench/library-covers.mjs [BOOKS]      (CHAEKPYEOLCHIM_BINARY picks the binary, default build/)
//
// 1. A library of BOOKS (2,000) small generated PDFs gets its covers made once by the app; then the
//    app is started again, three times, and each time prints how long one render of the shelf takes
//    and how long from the start of that render until every cover in the window shows its image.
// 2. Twenty new books get their covers: the time from the first render until the last of them shows,
//    next to `mutool draw` rendering the same twenty first pages at 420 px, in the same run.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { RunningApp } from '../e2e/harness.js';
import { writeBooks } from '../e2e/library-pdfs.mjs';

const APP_ID = 'app.chaekpyeolchim.desktop';
const bookCount = Number(process.argv[2] ?? 2000);
const RESTARTS = 3;

function libraryOf(dirs, name, count) {
  const paths = writeBooks(join(dirs.files, name), count, { pages: 8 });
  mkdirSync(join(dirs.data, APP_ID), { recursive: true });
  const books = paths.map((path, index) => ({ path, addedAt: index }));
  writeFileSync(join(dirs.data, APP_ID, 'library.json'), JSON.stringify({ version: 1, books, lastBookPath: null }));
  return paths;
}

async function until(what, check, timeoutMs, intervalMs = 250) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// In the page: the last render's timing and, once every cover inside the window has loaded its
// image, the time from that render's start until the last of them loaded. Null while any is missing.
function visibleCoverTiming() {
  const [render] = performance.getEntriesByName('library-render', 'measure');
  if (!render) return null;
  const shown = new Map();
  for (const mark of performance.getEntriesByName('library-cover-shown', 'mark')) {
    shown.set(mark.detail, Math.max(shown.get(mark.detail) ?? 0, mark.startTime));
  }
  const visible = [...document.querySelectorAll('[data-view="library"] .cover')].filter((frame) => {
    const box = frame.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight && box.width > 0;
  });
  const times = [];
  for (const frame of visible) {
    const path = frame.closest('.book-open')?.title ?? null;
    const image = frame.querySelector('.cover-image');
    if (!image?.complete || path === null || !shown.has(path)) return null;
    times.push(shown.get(path));
  }
  return { renderMs: render.duration, visible: visible.length, allShownMs: Math.max(...times) - render.startTime };
}

async function storedLibrary() {
  const app = new RunningApp({ setup: (dirs) => libraryOf(dirs, 'books', bookCount) });
  try {
    await app.start();
    const coversDir = join(app.dataDir, 'covers');
    const started = Date.now();
    await until(
      `${bookCount} stored covers`,
      () => {
        try {
          return readdirSync(coversDir).length >= bookCount;
        } catch {
          return false;
        }
      },
      60 * 60 * 1000,
      1000,
    );
    console.log(`made ${bookCount} covers in ${((Date.now() - started) / 1000).toFixed(1)} s (preparation)`);
    const runs = [];
    for (let run = 0; run < RESTARTS; run += 1) {
      await app.driver.endSession();
      await app.waitForExit();
      await app.start();
      const timing = await until('visible covers', () => app.execute(visibleCoverTiming), 120000, 50);
      const count = await app.execute(() => document.querySelectorAll('.book-card').length);
      runs.push(timing);
      console.log(
        `${count} books with stored covers: render ${timing.renderMs.toFixed(1)} ms; ` +
          `all ${timing.visible} visible covers shown ${timing.allShownMs.toFixed(0)} ms after the render started`,
      );
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    console.log(
      `median of ${RESTARTS} starts: render ${median(runs.map((r) => r.renderMs)).toFixed(1)} ms, ` +
        `visible covers ${median(runs.map((r) => r.allShownMs)).toFixed(0)} ms`,
    );
  } finally {
    await app.close();
  }
}

async function twentyNewBooks() {
  let paths;
  const app = new RunningApp({ setup: (dirs) => (paths = libraryOf(dirs, 'new', 20)) });
  try {
    await app.start();
    const appMs = await until(
      'twenty covers',
      () =>
        app.execute(() => {
          const frames = [...document.querySelectorAll('.book-card .cover')];
          if (frames.length !== 20 || !frames.every((frame) => frame.querySelector('.cover-image')?.complete)) return null;
          const [firstRender] = performance.getEntriesByName('library-render-start', 'mark');
          const shown = performance.getEntriesByName('library-cover-shown', 'mark').map((mark) => mark.startTime);
          return Math.max(...shown) - firstRender.startTime;
        }),
      300000,
      50,
    );
    const out = mkdtempSync(join(tmpdir(), 'mutool-covers-'));
    const started = process.hrtime.bigint();
    for (const [index, path] of paths.entries()) {
      const result = spawnSync('mutool', ['draw', '-q', '-h', '420', '-o', join(out, `${index}.png`), path, '1']);
      if (result.status !== 0) throw new Error(`mutool draw failed: ${result.stderr}`);
    }
    const mutoolMs = Number(process.hrtime.bigint() - started) / 1e6;
    rmSync(out, { recursive: true, force: true });
    console.log(
      `20 new books: all covers shown after ${appMs.toFixed(0)} ms; mutool draw of the same 20 first pages ` +
        `at 420 px: ${mutoolMs.toFixed(0)} ms (app ÷ mutool ${(appMs / mutoolMs).toFixed(1)}×)`,
    );
  } finally {
    await app.close();
  }
}

await twentyNewBooks();
await storedLibrary();
