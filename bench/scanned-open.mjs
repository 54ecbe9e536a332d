// bench/scanned-open.mjs — a book activated on the library screen until both pages of its stored
// spread are drawn, in the real application, next to MuPDF rendering the same pages.
//
//   node bench/scanned-open.mjs [RUNS [FILE…]]   (only the books with these file names; CHAEKPYEOLCHIM_BINARY
//                                                  picks the binary, CHAEKPYEOLCHIM_CORPUS the corpus)
//
// Books: the corpus's scanned book (400 pages, 122 MiB, a flat page tree, read by ranges), its text
// book (read whole) and its book of exactly 8 MiB (the largest read whole), plus, when Debian's
// lilypond-doc-pdf and r-doc-pdf are installed, a typeset manual over 8 MiB and one under it.
// Each run is a fresh application whose library holds the one book, its stored page 11 (so the
// spread shows pages 12–13) and its cover already made; the book is not open yet. Printed per
// book: the time from the click on its card until both pages are drawn, `mutool draw` of the same
// two pages at the same height (the whole process: open, render, write), their ratio, and the range
// reads and bytes that crossed from the host meanwhile (through the web view's fast path or
// ipc://), and those of measuring the book's pages for wide ones, which follows once (a landscape
// book has no such measurement). Times are medians over the runs.
//
// Also printed: the memory of all the app's processes at the end (bench/app-processes.mjs), and the page faults the web process took meanwhile, priced at this machine's cost of
// one fault (writing one byte in each page of 16 MiB of fresh memory, timed in the same run). A
// decoded 1700 × 2400 scan is 16 MiB in the web view (four bytes a pixel), copied once more to be
// drawn; MuPDF decodes such a JPEG at a reduced scale and touches a fraction of that memory. Where
// first touches of memory are slow, this is what keeps the first spread far behind MuPDF.
import { existsSync } from 'node:fs';
import { basename } from 'node:path';
import { corpusBook } from '../e2e/corpus.js';
import { writeLibrary } from '../e2e/fixtures.js';
import { RunningApp } from '../e2e/harness.js';
import { findHost, sampleMemory } from './app-processes.mjs';
import { median, mutoolMs, until, watchOpeningFromLibrary, webProcessFaults } from './common.mjs';

const RUNS = Number(process.argv[2] ?? 1);
const ONLY = process.argv.slice(3);
const STORED_PAGE = 11;
const MiB = 1024 * 1024;

const BOOKS = [
  { label: 'scanned book, 122 MiB', path: corpusBook('scanned-book.pdf') },
  { label: 'text book, 0.9 MiB', path: corpusBook('text-book.pdf') },
  { label: 'exactly 8 MiB', path: corpusBook('exactly-8MiB.pdf') },
  { label: 'typeset manual, 28 MiB', path: '/usr/share/doc/lilypond/html/Documentation/notation.pdf', apt: 'lilypond-doc-pdf' },
  { label: 'typeset manual, 6.2 MiB', path: '/usr/share/R/doc/manual/fullrefman.pdf', apt: 'r-doc-pdf' },
];

async function openOnce(path) {
  const app = new RunningApp({
    setup: (dirs) => {
      writeLibrary(dirs, [{ path, lastPage: STORED_PAGE }]);
    },
  });
  try {
    await app.start();
    // The library screen makes the cover first; once it is stored, the book is closed again.
    await watchOpeningFromLibrary(app);
    const faultsBefore = webProcessFaults();
    await app.driver.click(await app.driver.find('.book-card .book-open'));
    const watch = await until(
      'both pages',
      () =>
        app.execute(() => {
          const { drawn } = window.openingWatch;
          return drawn.left && drawn.right ? { ...window.openingWatch, ...window.hostReads } : null;
        }),
      180000,
      50,
    );
    const faults = webProcessFaults() - faultsBefore;
    const height = await app.execute(() => document.querySelector('[data-page="left"]').height);
    // Then the pages are measured for wide ones, once, and the result stored with the book.
    const stored = () => JSON.parse(app.libraryText()).books[0];
    await until('the wide pages', () => stored().widePages !== undefined || !stored().pageAspect || stored().pageAspect > 1, 180000, 100);
    const measured = await app.execute(() => ({ reads: window.hostReads.reads, bytes: window.hostReads.bytes }));
    const memory = await sampleMemory(findHost(), 'all processes at the end');
    return {
      memory: memory['total.rss'],
      ms: Math.max(watch.drawn.left, watch.drawn.right) - watch.clickedAt,
      height,
      reads: watch.reads,
      bytes: watch.bytes,
      faults,
      measureReads: measured.reads - watch.reads,
      measureBytes: measured.bytes - watch.bytes,
    };
  } finally {
    await app.close();
  }
}

// Milliseconds one page fault costs here: the first write to each 4 KiB page of fresh memory.
function faultMs() {
  const length = 16 * MiB;
  const runs = [];
  for (let run = 0; run < 5; run += 1) {
    const started = process.hrtime.bigint();
    const memory = Buffer.allocUnsafeSlow(length);
    for (let at = 0; at < length; at += 4096) memory[at] = 1;
    runs.push(Number(process.hrtime.bigint() - started) / 1e6 / (length / 4096));
  }
  return median(runs);
}

const perFault = faultMs();
console.log(`first spread from a click on the library (pages ${STORED_PAGE + 1}–${STORED_PAGE + 2}), ${RUNS} run(s) per book`);
for (const { label, path, apt } of BOOKS) {
  if (ONLY.length > 0 && !ONLY.includes(basename(path))) continue;
  if (!existsSync(path)) {
    console.log(`${label}: skipped, ${path} is missing (apt-get install ${apt})`);
    continue;
  }
  const runs = [];
  for (let run = 0; run < RUNS; run += 1) {
    const opened = await openOnce(path);
    opened.mutool = mutoolMs(path, opened.height, [STORED_PAGE + 1, STORED_PAGE + 2]);
    runs.push(opened);
  }
  const ms = median(runs.map((r) => r.ms));
  const mutool = median(runs.map((r) => r.mutool));
  const ratio = median(runs.map((r) => r.ms / r.mutool));
  const { height, reads, bytes, measureReads, measureBytes } = runs[0];
  const faults = median(runs.map((r) => r.faults));
  console.log(
    `${label} (${basename(path)}), ${height} px: app ${ms.toFixed(0)} ms, mutool draw ${mutool.toFixed(0)} ms, ` +
      `app ÷ mutool ${ratio.toFixed(1)}×; ${reads} range reads, ${(bytes / MiB).toFixed(2)} MiB from the host; ` +
      `${faults} page faults in the web process (about ${(faults * perFault).toFixed(0)} ms at ${(perFault * 1000).toFixed(1)} µs each); ` +
      `then until its pages are measured for wide ones (the neighbouring spreads prefetched meanwhile): ${measureReads} range reads, ${(measureBytes / MiB).toFixed(2)} MiB`,
  );
}
