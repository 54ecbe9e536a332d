// bench/soak.mjs — long use of the real application: the resident memory of the host and of the
// WebKit processes under it while the 400-page scanned book is paged through and books are opened
// and closed again and again.
//
//   node bench/soak.mjs [PASSES [OPENS]]   (default 2 passes and 50 opens; CHAEKPYEOLCHIM_BINARY picks
//                                            the binary, CHAEKPYEOLCHIM_CORPUS the corpus)
//
// A fresh application with reduced motion (every turn lands at once) takes in the books of
// ROTATION by a drop and makes their covers. The scanned book is opened from its card and paged
// through PASSES times from its first spread to its last with the right arrow key, each press
// waiting until the new spread is drawn (Home goes back to the start between passes). Then OPENS
// times a book is opened from its card, in turn through ROTATION, drawn, and closed with the back
// button. Every 40 pages and every 5 opens, after an idle pause, the memory of each process is
// read three times and the median kept: VmRSS from /proc/PID/status and Pss from
// /proc/PID/smaps_rollup (shared pages split between the processes that map them).
// Printed: the table of samples; for the host, the web process and all together the memory after
// the run ÷ the memory after the first 40 pages, against the bound of 1.2; and the memory each open
// and close leaves behind, the least-squares slope of the samples of the last 40 opens, against the
// noise of those samples (twice the slope's standard error); and the load average at the start and
// the end.
//
// Reading the figures: PDF.js keeps every byte range it has read of an open book, so the first
// pass grows the web process by about the scanned book's size (122 MiB) and the second does not;
// a closed book's memory goes only when the web process's collector runs, so samples taken
// during the opens differ by 100–200 MiB from run to run: a slope within twice its standard error
// is no growth the run can tell from that.
import { loadavg } from 'node:os';
import { basename } from 'node:path';
import { corpusBook } from '../e2e/corpus.js';
import { reducedMotion } from '../e2e/fixtures.js';
import { RunningApp } from '../e2e/harness.js';
import { findHost, GROUPS, mib, sampleMemory } from './app-processes.mjs';
import { backToLibrary, now, openFromLibrary, until, waitForLanding, watchReader } from './common.mjs';

const PASSES = Number(process.argv[2] ?? 2);
const OPENS = Number(process.argv[3] ?? 50);
const BOUND = 1.2;
const SCANNED = corpusBook('scanned-book.pdf');
/** Opened in turn; the scanned book (read by ranges) and one just over 8 MiB, the rest read whole. */
const ROTATION = [
  SCANNED,
  corpusBook('text-book.pdf'),
  corpusBook('exactly-8MiB.pdf'),
  corpusBook('over-8MiB.pdf'),
  corpusBook('역사_고급_OCR.pdf'),
  corpusBook('landscape.pdf'),
  corpusBook('two-page.pdf'),
];
const SPREADS_PER_SAMPLE = 20;
const OPENS_PER_SAMPLE = 5;
/** The opens whose samples the memory per open is fitted to: the last of the run. */
const FITTED_OPENS = 40;
const KEY = { right: '\uE014', home: '\uE011' };


function press(app, value) {
  return app.driver.perform([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
}

// ---- the run ----

async function addBooks(app) {
  await app.ipc('automation/drop', { json: { paths: ROTATION } });
  await until(
    'every cover',
    () =>
      app.execute((count) => {
        const states = [...document.querySelectorAll('.book-card .cover')].map((frame) => frame.dataset.state);
        return states.length === count && states.every((state) => state === 'ready');
      }, ROTATION.length),
    300000,
    250,
  );
}

async function pageThrough(app, host, samples) {
  await openFromLibrary(app, SCANNED);
  const lastSpread = await app.execute(() => Number(document.querySelector('[data-page-slider]').max));
  for (let pass = 1; pass <= PASSES; pass += 1) {
    const started = Date.now();
    if (pass > 1) {
      const since = await now(app);
      await press(app, KEY.home);
      await waitForLanding(app, since, 'the first spread');
    }
    for (let spread = 1; spread <= lastSpread; spread += 1) {
      const since = await now(app);
      await press(app, KEY.right);
      await waitForLanding(app, since, `spread ${spread} of pass ${pass}`);
      if (spread % SPREADS_PER_SAMPLE === 0 || spread === lastSpread) {
        const label = await app.execute(() => document.querySelector('[data-page-label]').textContent);
        samples.push(await sampleMemory(host, `pass ${pass}, ${label}`));
      }
    }
    console.log(`pass ${pass}: ${lastSpread} turns in ${((Date.now() - started) / 1000).toFixed(0)} s (idle pauses included)`);
  }
  await backToLibrary(app);
}

async function openAndClose(app, host, samples) {
  const started = Date.now();
  for (let open = 1; open <= OPENS; open += 1) {
    await openFromLibrary(app, ROTATION[(open - 1) % ROTATION.length]);
    await backToLibrary(app);
    if (open % OPENS_PER_SAMPLE === 0 || open === OPENS) samples.push({ open, ...(await sampleMemory(host, `${open} opens and closes`)) });
  }
  console.log(`${OPENS} opens and closes in ${((Date.now() - started) / 1000).toFixed(0)} s (idle pauses included)`);
}

function printTable(samples) {
  const columns = Object.keys(GROUPS).flatMap((group) => [`${group}.rss`, `${group}.pss`]);
  const width = Math.max(...samples.map(({ label }) => label.length));
  console.log(`\nmemory in MiB (RSS: resident; PSS: shared pages split between processes)`);
  console.log(`${'sample'.padEnd(width)}  ${columns.map((column) => column.padStart(13)).join('')}`);
  for (const memory of samples) {
    console.log(`${memory.label.padEnd(width)}  ${columns.map((column) => mib(memory[column]).padStart(13)).join('')}`);
  }
  const [first, last] = [samples[0], samples.at(-1)];
  if (first.pids !== last.pids) console.log(`processes changed: first ${first.pids}; last ${last.pids}`);
  console.log(`\nafter the run ÷ after the first 40 pages (bound ${BOUND}×):`);
  for (const group of ['host', 'web', 'total']) {
    const ratios = ['rss', 'pss'].map((field) => {
      const ratio = last[`${group}.${field}`] / first[`${group}.${field}`];
      return `${field.toUpperCase()} ${ratio.toFixed(2)}× (${ratio <= BOUND ? 'within' : 'OVER'})`;
    });
    console.log(`  ${group.padEnd(5)} ${ratios.join(', ')}`);
  }
  printPerOpen(samples);
}

/** Least-squares line through the points: its slope and the slope's standard error. */
function fitLine(points) {
  const n = points.length;
  const meanX = points.reduce((sum, [x]) => sum + x, 0) / n;
  const meanY = points.reduce((sum, [, y]) => sum + y, 0) / n;
  const sxx = points.reduce((sum, [x]) => sum + (x - meanX) ** 2, 0);
  const slope = points.reduce((sum, [x, y]) => sum + (x - meanX) * (y - meanY), 0) / sxx;
  const residuals = points.reduce((sum, [x, y]) => sum + (y - meanY - slope * (x - meanX)) ** 2, 0);
  return { slope, standardError: Math.sqrt(residuals / (n - 2) / sxx) };
}

/** The memory each open and close leaves behind, fitted to the samples of the last FITTED_OPENS opens. */
function printPerOpen(samples) {
  const opened = samples.filter((sample) => sample.open !== undefined);
  const from = (opened.at(-1)?.open ?? 0) - FITTED_OPENS;
  const fitted = opened.filter((sample) => sample.open >= from);
  if (fitted.length < 3) return;
  console.log(`\nmemory per open over opens ${fitted[0].open}–${fitted.at(-1).open} (least-squares slope; bound: within the noise, 2 standard errors):`);
  for (const group of ['host', 'web', 'total']) {
    const figures = ['rss', 'pss'].map((field) => {
      const { slope, standardError } = fitLine(fitted.map((sample) => [sample.open, sample[`${group}.${field}`] / 1024]));
      const noise = 2 * standardError;
      const verdict = Math.abs(slope) <= noise ? 'within' : 'OVER';
      return `${field.toUpperCase()} ${slope >= 0 ? '+' : ''}${slope.toFixed(2)} MiB per open (noise ±${noise.toFixed(2)}: ${verdict})`;
    });
    console.log(`  ${group.padEnd(5)} ${figures.join(', ')}`);
  }
}

async function main() {
  const app = new RunningApp({
    setup: reducedMotion,
  });
  try {
    await app.start();
    const host = findHost();
    if (!(await app.execute(() => matchMedia('(prefers-reduced-motion: reduce)').matches))) {
      throw new Error('the page does not see reduced motion: turns would be animated');
    }
    console.log(`load average (1, 5, 15 min) at the start: ${loadavg().map((load) => load.toFixed(2)).join(', ')}`);
    console.log(`${PASSES} pass(es) through ${basename(SCANNED)}, then ${OPENS} opens and closes of ${ROTATION.length} books`);
    await addBooks(app);
    await app.execute(watchReader);
    const samples = [];
    await pageThrough(app, host, samples);
    await openAndClose(app, host, samples);
    printTable(samples);
    console.log(`load average (1, 5, 15 min) at the end: ${loadavg().map((load) => load.toFixed(2)).join(', ')}`);
  } finally {
    await app.close();
  }
}

await main();
