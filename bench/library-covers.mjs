// bench/library-covers.mjs — covers on the library screen, in the real application.
//
//   node bench/library-covers.mjs [BOOKS]      (CHAEKPYEOLCHIM_BINARY picks the binary, default build/)
//
// 1. A library of BOOKS (2,000) small generated PDFs whose covers are all stored; the app is started
//    three times and each time prints how long one render of the shelf takes and how long from the
//    start of that render until every cover in the window shows its image. The stored covers are
//    JPEGs of the books' first pages at 420 px made with mutool and ImageMagick and stored under the
//    app's cover keys: making 2,000 through the app takes hours, since every cover it makes fills in
//    the book's page count, which rebuilds the whole shelf (the second part times cover making).
// 2. Twenty new books get their covers: the time from the first render until the last of them shows,
//    next to `mutool draw` rendering the same twenty first pages at 420 px, in the same run.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { RunningApp } from '../e2e/harness.js';
import { median, mutoolEachMs, until } from './common.mjs';
import { libraryOf, storeCovers } from './stored-library.mjs';

const bookCount = Number(process.argv[2] ?? 2000);
const RESTARTS = 3;

const PAGES = 8;
const ASPECT = 420 / 595;

// In the page: the last render's timing and the time from that render's start until the last cover
// inside the window had loaded its image (from the marks each image left when it loaded).
function visibleCoverTiming() {
  const [render] = performance.getEntriesByName('library-render', 'measure');
  if (!render) return null;
  const shown = new Map();
  for (const mark of performance.getEntriesByName('library-cover-shown', 'mark')) {
    shown.set(mark.detail, Math.max(shown.get(mark.detail) ?? 0, mark.startTime));
  }
  // The boxes of the cards, not of the covers inside them: asking where an element inside a card out
  // of sight is would make the page lay that card out, and a shelf of thousands with it.
  const visible = [...document.querySelectorAll('.book-card')].filter((card) => {
    const box = card.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight && box.width > 0;
  });
  const times = [];
  for (const frame of visible.map((card) => card.querySelector('.cover'))) {
    const path = frame.closest('.book-open')?.title ?? null;
    const image = frame.querySelector('.cover-image');
    if (!image?.complete || path === null || !shown.has(path)) return null;
    times.push(shown.get(path));
  }
  return { renderMs: render.duration, visible: visible.length, allShownMs: Math.max(...times) - render.startTime };
}

// In the page: the time from the last render's start until the cover of every one of `count` books
// was ready to show (cards are built only near the window), or null before then.
function everyCoverTiming(count) {
  const [render] = performance.getEntriesByName('library-render', 'measure');
  const ready = performance.getEntriesByName('library-cover-ready', 'mark');
  if (!render || new Set(ready.map((mark) => mark.detail)).size < count) return null;
  return Math.max(...ready.map((mark) => mark.startTime)) - render.startTime;
}

async function storedLibrary() {
  let prepared = false;
  const app = new RunningApp({
    // Runs at every start: the library is made once.
    setup(dirs) {
      if (prepared) return;
      storeCovers(dirs, libraryOf(dirs, 'books', bookCount, { pages: PAGES, pageCount: PAGES, pageAspect: ASPECT }));
      prepared = true;
    },
  });
  try {
    const runs = [];
    for (let run = 0; run < RESTARTS; run += 1) {
      if (run > 0) {
        await app.driver.endSession();
        await app.waitForExit();
      }
      await app.start();
      // Which covers are in the window is asked once, after the last cover showed: asking where the
      // cards are while covers arrive would make the page lay out the shelf on every poll.
      const everyCoverMs = await until('every cover', () => app.execute(everyCoverTiming, bookCount), 300000, 200);
      const timing = await app.execute(visibleCoverTiming);
      runs.push(timing);
      console.log(
        `${bookCount} books with stored covers: render ${timing.renderMs.toFixed(1)} ms; ` +
          `all ${timing.visible} visible covers shown ${timing.allShownMs.toFixed(0)} ms after the render started, ` +
          `every cover ${everyCoverMs.toFixed(0)} ms`,
      );
    }
    const made = readdirSync(join(app.dataDir, 'covers')).length - bookCount;
    if (made !== 0) throw new Error(`the app made ${made} covers: it did not find the stored ones`);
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
  const app = new RunningApp({ setup: (dirs) => (paths = libraryOf(dirs, 'new', 20, { pages: PAGES })) });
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
    const mutoolMs = mutoolEachMs(paths, 420);
    console.log(
      `20 new books: all covers shown after ${appMs.toFixed(0)} ms; mutool draw of the same 20 first pages ` +
        `at 420 px: ${mutoolMs.toFixed(0)} ms (app ÷ mutool ${(appMs / mutoolMs).toFixed(1)}×)`,
    );
  } finally {
    await app.close();
  }
}

await storedLibrary();
await twentyNewBooks();
