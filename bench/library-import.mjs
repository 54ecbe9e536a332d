// bench/library-import.mjs — a whole library dropped on an empty one, in the real application.
//
//   node bench/library-import.mjs [TEXT [SCANNED [SMALL [REAL]]]]    (default 300 100 2000 0; 0 skips a part)
//
// 1. Corpus books: a folder of TEXT hard links of the corpus text book and SCANNED hard links of the
//    scanned book is dropped on an empty library. Printed: the time from the drop until every cover
//    is ready to show, beside `mutool draw -h 420` of the same first pages one after another in the
//    same run; the display frames while the covers are made (median, 95th percentile, worst, how many
//    over 250 ms) beside the frame of the idle library with the same minimal animation; a click on a
//    book during the import until its first spread is drawn, beside a click on another copy when the
//    import is over; and how many covers were made while the reader showed that book (for three
//    seconds). The frames of the opening and of the way back are left out: they measure the reader,
//    not cover making. Also the processor time of the web process from the drop until the last cover,
//    per cover: its main thread (the page's, where frames are made) and all its threads; on a shared
//    machine this tells what cover making costs the page better than frame times, which also wait
//    for a processor. The book opened meanwhile is counted in. With REAL, the same for that many real
//    PDFs (bench/real-pdfs.mjs), dropped as files.
// 2. Small books: SMALL generated one-page books, dropped as two folders, the first 200 and then the
//    rest: the time per cover of the first hundred and of the last hundred, and the memory of all the
//    app's processes after the first 200 and after all (bench/app-processes.mjs).
//
// The covers of a library whose covers are stored are timed by bench/library-covers.mjs.
import { linkSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { writeBooks } from '../e2e/library-pdfs.mjs';
import { realPdfs } from './real-pdfs.mjs';
import { cpuMs, findHost, mib, readProcesses, sampleMemory } from './app-processes.mjs';
import { backToLibrary, frameIntervals, loadAverage, median, mutoolEachMs, now, openFromLibrary, percentile, until, watchFrames, watchReader } from './common.mjs';

const [TEXT, SCANNED, SMALL, REAL] = [300, 100, 2000, 0].map((fallback, index) => Number(process.argv[2 + index] ?? fallback));
const COVER_HEIGHT = 420;
const IDLE_MS = 2000;
const READER_MS = 3000;
const LONG_FRAME_MS = 250;
const FIRST_FOLDER = 200;
const HUNDRED = 100;
const IMPORT_TIMEOUT_MS = 60 * 60 * 1000;

// In the page: when each book's cover was first ready to show (stored or made; a card is built only
// near the window, so most covers of a large import are ready long before anyone sees them).
function readyTimes() {
  const first = new Map();
  for (const mark of performance.getEntriesByName('library-cover-ready', 'mark')) {
    if (!first.has(mark.detail)) first.set(mark.detail, mark.startTime);
  }
  return [...first.values()];
}

const shownCount = (app) => app.execute(() => new Set(performance.getEntriesByName('library-cover-ready', 'mark').map((mark) => mark.detail)).size);

async function drop(app, paths) {
  const at = await now(app);
  await app.ipc('automation/drop', { json: { paths } });
  return at;
}

function untilShown(app, count) {
  return until(`${count} covers`, async () => (await shownCount(app)) >= count, IMPORT_TIMEOUT_MS, 250);
}

const ms = (value) => `${value.toFixed(0)} ms`;

function linkCopies(dir, source, name, count) {
  mkdirSync(dir, { recursive: true });
  return Array.from({ length: count }, (_, index) => {
    const path = join(dir, `${name}-${String(index + 1).padStart(4, '0')}.pdf`);
    linkSync(source, path);
    return path;
  });
}

// The corpus books, linked into one folder that is dropped whole.
function corpusLibrary(dirs) {
  const folder = join(dirs.files, 'library');
  const paths = [
    ...linkCopies(folder, corpusBook('text-book.pdf'), 'text', TEXT),
    ...linkCopies(folder, corpusBook('scanned-book.pdf'), 'scan', SCANNED),
  ];
  return { what: `${TEXT} text + ${SCANNED} scanned books`, paths, dropped: [folder] };
}

// Real PDFs where they lie in the cache, dropped as files.
function realLibrary() {
  const paths = realPdfs(REAL);
  return { what: `${paths.length} real PDFs`, paths, dropped: paths };
}

async function importLibrary(library) {
  let what, paths, dropped;
  const app = new RunningApp({
    setup(dirs) {
      ({ what, paths, dropped } = library(dirs));
    },
  });
  try {
    await app.start();
    await app.execute(watchFrames);
    await app.execute(watchReader);
    // The page's first seconds are still busy with its start: the idle reference waits for frames.
    await until('frames', () => app.execute(() => window.frameWatch.frames.length > 30), 60000);
    const idleFrom = await now(app);
    await sleep(IDLE_MS);
    const idleFrames = frameIntervals(await app.execute(() => window.frameWatch.frames), idleFrom, Infinity, []);

    const web = readProcesses(findHost()).find(({ name }) => name === 'WebKitWebProcess').pid;
    const cpuAtDrop = { main: cpuMs(web, web), all: cpuMs(web) };
    const droppedAt = await drop(app, dropped);
    await untilShown(app, Math.max(1, Math.floor(paths.length / 4)));
    const [busyBook, idleBook] = [paths[1], paths[2]];
    const busyOpenAt = await now(app);
    const busyOpenMs = await openFromLibrary(app, busyBook);
    await sleep(READER_MS);
    const backAt = await now(app);
    await backToLibrary(app);
    const backDoneAt = await now(app);
    await untilShown(app, paths.length);
    const cpuPerCover = { main: (cpuMs(web, web) - cpuAtDrop.main) / paths.length, all: (cpuMs(web) - cpuAtDrop.all) / paths.length };
    const frames = await app.execute(() => window.frameWatch.frames);
    const shown = await app.execute(readyTimes);
    const doneAt = Math.max(...shown);
    const whileReading = shown.filter((time) => time > busyOpenAt + busyOpenMs && time < backAt).length;
    const idleOpenMs = await openFromLibrary(app, idleBook);
    await backToLibrary(app);

    const mutoolMs = mutoolEachMs(paths, COVER_HEIGHT);
    const appMs = doneAt - droppedAt;
    console.log(
      `load ${loadAverage()}; ${what} dropped: every cover ready after ${ms(appMs)}; ` +
        `mutool draw -h ${COVER_HEIGHT} of the same ${paths.length} first pages one after another: ${ms(mutoolMs)} ` +
        `(app ÷ mutool ${(appMs / mutoolMs).toFixed(1)}×, goal 3×)`,
    );
    const during = frameIntervals(frames, droppedAt, doneAt, [
      [busyOpenAt, busyOpenAt + busyOpenMs],
      [backAt, backDoneAt],
    ]);
    console.log(`frames recorded ${frames.length}, from ${frames[0]?.toFixed(0)} to ${frames.at(-1)?.toFixed(0)}; drop at ${droppedAt.toFixed(0)}, last cover at ${doneAt.toFixed(0)}`);
    const idle = median(idleFrames);
    const long = during.filter((interval) => interval > LONG_FRAME_MS).length;
    console.log(
      `display frames while covers are made (${during.length}): median ${ms(percentile(during, 50))}, ` +
        `95th percentile ${ms(percentile(during, 95))} (goal ≤ 50 ms), worst ${ms(during.at(-1))}, ` +
        `${long} over ${LONG_FRAME_MS} ms (goal none); idle library frame ${ms(idle)} ` +
        `(p95 ÷ idle ${(percentile(during, 95) / idle).toFixed(1)}×)`,
    );
    console.log(
      `web process processor time per cover: main thread ${ms(cpuPerCover.main)}, all threads ${ms(cpuPerCover.all)} ` +
        `(mutool's wall time per cover ${ms(mutoolMs / paths.length)})`,
    );
    console.log(
      `click → first spread: during the import ${ms(busyOpenMs)}, after it ${ms(idleOpenMs)} ` +
        `(${(busyOpenMs / idleOpenMs).toFixed(2)}×); covers made during ${READER_MS / 1000} s in the reader: ${whileReading}`,
    );
    await app.screenshot(library === realLibrary ? 'library-import-real' : 'library-import-corpus');
  } finally {
    await app.close();
  }
}

async function smallImport() {
  const folders = [];
  const app = new RunningApp({
    setup(dirs) {
      folders.push(join(dirs.files, 'first'), join(dirs.files, 'rest'));
      writeBooks(folders[0], FIRST_FOLDER, { pages: 1 });
      writeBooks(folders[1], SMALL - FIRST_FOLDER, { pages: 1 });
    },
  });
  try {
    await app.start();
    await app.execute(watchFrames);
    const host = findHost();
    await drop(app, [folders[0]]);
    await untilShown(app, FIRST_FOLDER);
    const firstMemory = await sampleMemory(host, `after the first ${FIRST_FOLDER} books`);
    await drop(app, [folders[1]]);
    await until('half the books', async () => (await shownCount(app)) >= SMALL / 2, IMPORT_TIMEOUT_MS, 250);
    await app.screenshot('library-import-small');
    await untilShown(app, SMALL);
    const lastMemory = await sampleMemory(host, `after all ${SMALL} books`);
    const shown = (await app.execute(readyTimes)).sort((a, b) => a - b);
    const first = (shown[HUNDRED] - shown[0]) / HUNDRED;
    const last = (shown.at(-1) - shown.at(-1 - HUNDRED)) / HUNDRED;
    console.log(
      `load ${loadAverage()}; ${SMALL} small books: per cover, the first hundred ${ms(first)}, the last hundred ${ms(last)} ` +
        `(last ÷ first ${(last / first).toFixed(2)}×, goal ≤ 1.2×)`,
    );
    for (const field of ['rss', 'pss']) {
      const [before, after] = [firstMemory, lastMemory].map((memory) => memory[`total.${field}`]);
      console.log(
        `memory of all processes (${field.toUpperCase()}): ${mib(before)} MiB after ${FIRST_FOLDER} books, ` +
          `${mib(after)} MiB after ${SMALL} (${(after / before).toFixed(2)}×, goal ≤ 1.3×)`,
      );
    }
  } finally {
    await app.close();
  }
}

if (TEXT + SCANNED > 0) await importLibrary(corpusLibrary);
if (REAL > 0) await importLibrary(realLibrary);
if (SMALL > FIRST_FOLDER) await smallImport();
