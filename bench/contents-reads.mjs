// bench/contents-reads.mjs — what reading a book's contents costs in bytes from the host, for a book
// read by ranges, in the real application.
//
//   node bench/contents-reads.mjs      (CHAEKPYEOLCHIM_BINARY picks the binary)
//
// Two books of 400 pages and 48 MiB, alike but for their outline: one has 40 chapters of 3 sections
// each (a third of them through named destinations), the other none. The outline lies between two
// 24 MiB stretches of filler, far from the page objects, the catalogue and the cross-reference table,
// so that every byte it needs is a range of its own. Each book is activated on the library screen
// of a fresh application; printed for each: the range reads and bytes from the click until the
// reader has settled (the first spread, its neighbours, the pages measured for wide ones and, for
// the outlined book, its contents control), and the difference, against the size of the book.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { contentStream, outlineObjects, pdfBytes, writeLibrary } from '../e2e/fixtures.js';
import { RunningApp } from '../e2e/harness.js';
import { until, watchOpeningFromLibrary } from './common.mjs';

const PAGES = 400;
const CHAPTERS = 40;
const FILLER = 24 * 1024 * 1024;
const MiB = 1024 * 1024;

/** Writes the book, with or without its outline, and returns its size. */
function writeBook(path, withOutline) {
  // 1 catalogue, 2 page tree, then each page's contents and page object, the filler, the outline.
  const objects = [null, null];
  const kids = [];
  for (let page = 0; page < PAGES; page += 1) {
    objects.push(contentStream(`0.${page % 10} 0.4 0.6 rg 0 0 420 595 re f`));
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents ${objects.length} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${PAGES} >>`;
  const filler = () => ({ dictionary: `<< /Length ${FILLER} >>`, stream: randomBytes(FILLER) });
  objects.push(filler());
  const fit = (page) => `[${kids[page]} /Fit]`;
  const names = [];
  const chapters = Array.from({ length: CHAPTERS }, (_, chapter) => {
    const first = Math.floor((chapter * PAGES) / CHAPTERS);
    const name = `chapter-${String(chapter).padStart(2, '0')}`;
    names.push(`(${name})`, fit(first));
    return {
      title: `${chapter + 1}장`,
      dest: chapter % 3 === 0 ? `(${name})` : fit(first),
      items: [1, 2, 3].map((section) => ({ title: `${chapter + 1}.${section}`, dest: fit(first + section * 2) })),
    };
  });
  objects[0] = withOutline
    ? `<< /Type /Catalog /Pages 2 0 R /Outlines ${objects.length + 1} 0 R /Names << /Dests << /Names [${names.join(' ')}] >> >> >>`
    : '<< /Type /Catalog /Pages 2 0 R >>';
  if (withOutline) objects.push(...outlineObjects(chapters, objects.length + 1));
  objects.push(filler());
  const bytes = pdfBytes(objects);
  writeFileSync(path, bytes);
  return bytes.length;
}

async function readsOfOpening(withOutline) {
  let size = 0;
  let path = '';
  const app = new RunningApp({
    setup: (dirs) => {
      path = join(dirs.files, withOutline ? 'outlined.pdf' : 'plain.pdf');
      size = writeBook(path, withOutline);
      writeLibrary(dirs, [{ path }]);
    },
  });
  try {
    await app.start();
    await watchOpeningFromLibrary(app);
    await app.driver.click(await app.driver.find('.book-card .book-open'));
    await until('the first spread', () => app.execute(() => window.openingWatch.drawn.right), 180000, 50);
    const stored = () => JSON.parse(app.libraryText()).books[0];
    await until('the wide pages', () => stored().widePages !== undefined, 180000, 100);
    if (withOutline) await until('the contents', () => app.execute(() => !document.querySelector('[data-contents]').hidden), 60000, 50);
    // Whatever else the reader reads meanwhile (its neighbouring spreads) has landed by now.
    await sleep(3000);
    const entries = await app.execute(() => document.querySelectorAll('.contents-entry:enabled').length);
    const { reads, bytes } = await app.execute(() => window.hostReads);
    return { size, reads, bytes, entries };
  } finally {
    await app.close();
  }
}

const plain = await readsOfOpening(false);
const outlined = await readsOfOpening(true);
const show = ({ reads, bytes }) => `${reads} range reads, ${(bytes / MiB).toFixed(2)} MiB`;
console.log(`book of ${PAGES} pages, ${(plain.size / MiB).toFixed(1)} MiB, read by ranges, opened from the library until the reader settles`);
console.log(`without an outline: ${show(plain)}`);
console.log(`with an outline of ${CHAPTERS * 4} entries (${outlined.entries} shown leading to a page): ${show(outlined)}`);
const extra = outlined.bytes - plain.bytes;
console.log(
  `the contents cost ${outlined.reads - plain.reads} range reads, ${(extra / MiB).toFixed(2)} MiB: ` +
    `${((extra / outlined.size) * 100).toFixed(2)} % of the book, ${(outlined.bytes / plain.bytes).toFixed(2)}× the bytes of the plain opening`,
);
