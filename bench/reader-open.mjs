// bench/reader-open.mjs — opening and rendering books in the real application, next to MuPDF.
//
//   node bench/reader-open.mjs [BOOK...]   (default every book below, by file name; CHAEKPYEOLCHIM_BINARY
//                                          picks the binary, CHAEKPYEOLCHIM_CORPUS the corpus)
//
// For the scanned corpus book (400 pages, 122 MiB, read by ranges), the text book (300 pages, read
// whole) and a real manual with a form layer (pgfplots: 573 pages, 12 MB, read by ranges; fetched
// once from Debian, bench/real-pdfs.mjs), each in a fresh application:
// 1. open → first spread: from the moment the reader starts opening the book until both pages of
//    its first spread (pages 2–3: the stored page is 1) are drawn; beside it `mutool draw` opening
//    the file and rendering the same two pages at the same height.
// 2. one page at the render height: the reader jumps (slider) to spreads it has not rendered yet,
//    each jump rendering its two pages back to back, once the queue is idle; the time per page,
//    beside `mutool draw` rendering the same pages at the same height in one run.
// Times are medians; the ratio is app ÷ mutool.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from '../e2e/corpus.js';
import { writeLibrary } from '../e2e/fixtures.js';
import { RunningApp } from '../e2e/harness.js';
import { median, mutoolMs, until, watchReader } from './common.mjs';
import { pgfplotsManual } from './real-pdfs.mjs';

const BOOKS = [
  { name: 'scanned-book.pdf', path: () => corpusBook('scanned-book.pdf'), pageCount: 400, jumps: [40, 90, 140, 190] },
  { name: 'text-book.pdf', path: () => corpusBook('text-book.pdf'), pageCount: 300, jumps: [30, 70, 110, 140] },
  { name: 'pgfplots.pdf', path: pgfplotsManual, pageCount: 573, jumps: [60, 140, 200, 260] },
];
// Time for the neighbours of a shown spread to be rendered before the next measurement.
const SETTLE_MS = 12000;

async function measure({ name, path: bookPath, pageCount, jumps }) {
  const path = bookPath();
  const app = new RunningApp({
    setup: (dirs) => {
      writeLibrary(dirs, [{ path, lastPage: 1 }]);
    },
  });
  try {
    await app.start();
    // The library screen makes the book's cover first; let it finish so that it does not compete.
    await until('the cover', () => readdirSync(join(app.dataDir, 'covers')).length > 0, 120000, 250).catch(() => {});
    await sleep(1000);
    await app.execute(watchReader);
    await app.runSecondLaunch([path]);
    const openMs = await until(
      'the first spread',
      () =>
        app.execute(() => {
          const drawn = window.bothDrawnSince(window.readerTimes.openedAt ?? Infinity);
          return drawn && drawn - window.readerTimes.openedAt;
        }),
      120000,
    );
    const height = await app.execute(() => document.querySelector('[data-page="left"]').height);

    const pageMs = [];
    const jumpPages = [];
    for (const spread of jumps) {
      await sleep(SETTLE_MS);
      const since = await app.execute((spread) => {
        const slider = document.querySelector('[data-page-slider]');
        const since = performance.now();
        slider.value = String(spread);
        slider.dispatchEvent(new Event('change'));
        return since;
      }, spread);
      const drawnAt = await until('a jump', () => app.execute((since) => window.bothDrawnSince(since), since), 120000, 20);
      pageMs.push((drawnAt - since) / 2);
      // Spread s shows pages 2s and 2s + 1 (1-based) with the cover alone.
      jumpPages.push(2 * spread, 2 * spread + 1);
    }

    const mutoolOpen = mutoolMs(path, height, [2, 3]);
    const mutoolPage = mutoolMs(path, height, jumpPages) / jumpPages.length;
    const appPage = median(pageMs);
    console.log(`${name} (${pageCount} pages), pages rendered ${height} px high:`);
    console.log(
      `  open → first spread (pages 2–3) drawn: ${openMs.toFixed(0)} ms; mutool draw (open + 2 pages): ` +
        `${mutoolOpen.toFixed(0)} ms; app ÷ mutool ${(openMs / mutoolOpen).toFixed(1)}×`,
    );
    console.log(
      `  one page at the render height: ${appPage.toFixed(0)} ms (median of ${pageMs.length} jumps: ` +
        `${pageMs.map((ms) => ms.toFixed(0)).join(', ')}); mutool draw: ${mutoolPage.toFixed(0)} ms per page; ` +
        `app ÷ mutool ${(appPage / mutoolPage).toFixed(1)}×`,
    );
  } finally {
    await app.close();
  }
}

const wanted = process.argv.slice(2);
for (const book of BOOKS) if (wanted.length === 0 || wanted.includes(book.name)) await measure(book);
