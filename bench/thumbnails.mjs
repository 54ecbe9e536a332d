// bench/thumbnails.mjs — thumbnails of the corpus's scanned book (400 pages, 122 MiB, read by ranges),
// in the real application, next to MuPDF drawing the same pages at the same size.
//
//   node bench/thumbnails.mjs [HEIGHT [RUNS]]   (HEIGHT in pixels, default 200; RUNS per way, default 1)
//
// The UI's thumbnail renderer is put into the running app's page (e2e/thumbnail-probe.mjs). For each
// run of consecutive pages (1–30, the first screen of an overview, and 201–230), each way opens the
// book anew and makes the pages' thumbnails one after another, as a page cache asks for them:
// today's way (PDF.js draws the page, renderPageBitmap) and the thumbnail renderer (a scanned page
// from its JPEG alone), and the thumbnail renderer asked for three pages at a time (reads overlap
// decoding). Printed per way: the time for all of them and per page, ÷ `mutool draw` of the
// same pages at the same height in one process; the range reads and bytes that crossed from the host
// (through the web view's fast path or ipc://) ÷ the pages' JPEG data; and the display frames
// meanwhile (median, 95th percentile, worst) beside those of the idle page.
import { basename } from 'node:path';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { installThumbnailProbe } from '../e2e/thumbnail-probe.mjs';
import { frameIntervals, median, mutoolMs, percentile, until, watchFrames } from './common.mjs';

const HEIGHT = Number(process.argv[2] ?? 200);
const RUNS = Number(process.argv[3] ?? 1);
const BOOK = corpusBook('scanned-book.pdf');
const PAGE_RUNS = [
  [0, 30],
  [200, 230],
];
const WAYS = [
  { way: 'pdfjs', lanes: 1, label: "today's way (PDF.js draws each page)" },
  { way: 'thumbnail', lanes: 1, label: 'thumbnail renderer' },
  { way: 'thumbnail', lanes: 3, label: 'thumbnail renderer, three asked at a time' },
];
const MiB = 1024 * 1024;

// In the page: counts the range reads (through the fast path, or through ipc:// for what it does not
// answer) and their bytes.
function countReads() {
  const counts = { reads: 0, bytes: 0 };
  window.readCounts = counts;
  const fastRead = window.__chaekpyeolchimReadRange;
  window.__chaekpyeolchimReadRange = async (...args) => {
    const bytes = await fastRead(...args);
    if (bytes) {
      counts.reads += 1;
      counts.bytes += bytes.length;
    }
    return bytes;
  };
  const fetchFromPage = window.fetch;
  window.fetch = (url, init) => {
    if (String(url).endsWith('/read_range')) {
      counts.reads += 1;
      counts.bytes += JSON.parse(init.body).length;
    }
    return fetchFromPage(url, init);
  };
}

// In the page: the pages' thumbnails, `lanes` at a time in page order; when it started and ended, and the reads.
async function drawPages(path, first, end, height, way, lanes) {
  const before = { ...window.readCounts };
  const startedAt = performance.now();
  let next = first;
  const lane = async () => {
    while (next < end) await window.thumbnailProbe.draw(path, next++, height, way);
  };
  await Promise.all(Array.from({ length: lanes }, lane));
  const endedAt = performance.now();
  return { startedAt, endedAt, reads: window.readCounts.reads - before.reads, bytes: window.readCounts.bytes - before.bytes };
}

const ms = (value) => `${value.toFixed(0)} ms`;
const frameText = (sorted) => `median ${ms(percentile(sorted, 50))}, p95 ${ms(percentile(sorted, 95))}, worst ${ms(sorted.at(-1))}`;

const app = new RunningApp({});
await app.start();
try {
  await installThumbnailProbe(app);
  await app.execute((path) => window.thumbnailProbe.open(path), BOOK);
  const imageBytes = [];
  for (const [first, end] of PAGE_RUNS) {
    let sum = 0;
    for (let page = first; page < end; page += 1) sum += await app.execute((...args) => window.thumbnailProbe.imageLength(...args), BOOK, page);
    imageBytes.push(sum);
  }
  await app.execute(countReads);
  await app.execute(watchFrames);
  await until('frames', () => app.execute(() => window.frameWatch.frames.length > 60), 60000);
  const idle = frameIntervals(await app.execute(() => window.frameWatch.frames), 0, Infinity, []);

  console.log(`thumbnails ${HEIGHT} px high of ${basename(BOOK)}, one after another, ${RUNS} run(s) per way; idle frames: ${frameText(idle)}`);
  for (const [index, [first, end]] of PAGE_RUNS.entries()) {
    const pages = Array.from({ length: end - first }, (_, i) => first + i + 1);
    const mutool = mutoolMs(BOOK, HEIGHT, pages);
    console.log(`pages ${first + 1}–${end} (${pages.length}; JPEG data ${(imageBytes[index] / MiB).toFixed(2)} MiB): mutool draw ${ms(mutool)}`);
    for (const { way, lanes, label } of WAYS) {
      const runs = [];
      for (let run = 0; run < RUNS; run += 1) {
        await app.execute((path) => window.thumbnailProbe.open(path), BOOK);
        runs.push(await app.execute(drawPages, BOOK, first, end, HEIGHT, way, lanes));
      }
      const total = median(runs.map((r) => r.endedAt - r.startedAt));
      const frames = await app.execute(() => window.frameWatch.frames);
      const during = frameIntervals(frames, runs[0].startedAt, runs[0].endedAt, []);
      const { reads, bytes } = runs[0];
      console.log(
        `  ${label}: ${ms(total)} ` +
          `(${ms(total / pages.length)} a page), ÷ mutool ${(total / mutool).toFixed(1)}×; ` +
          `${reads} range reads, ${(bytes / MiB).toFixed(2)} MiB from the host, ÷ JPEG data ${(bytes / imageBytes[index]).toFixed(2)}×; ` +
          `frames meanwhile: ${frameText(during)}`,
      );
    }
  }
} finally {
  await app.close();
}
