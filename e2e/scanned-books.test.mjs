// What the fast paths for scanned books could get wrong, in the real application: JPEG pages that
// embed a colour profile, are CMYK or progressive must show the colours they store, in the reader and
// on their covers (drawn away from the page's main thread), scans over 8 MiB that are encrypted
// or keep their cross-reference in a stream must open as any other book, and the pages of a scan
// opened from its own objects must look as PDF.js draws them.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, test } from 'node:test';
import { corpusBook } from './corpus.js';
import { launchApp } from './harness.js';
import { press } from './reader-input.js';
import { waitForSpread } from './reader-state.js';
import { makeRegressionBooks, PATCHES } from './regression-books.mjs';

const books = mkdtempSync(join(tmpdir(), 'chaekpyeolchim-regression-'));
after(() => rmSync(books, { recursive: true, force: true }));
makeRegressionBooks(books, corpusBook('scanned-book.pdf'));

// JPEG at quality 95 keeps a flat patch within a few levels; a colour-managed decode moves it further.
const TOLERANCE = 6;
// PDF.js's own conversion of the CMYK patches (it decodes CMYK itself, never through the web view).
const CMYK_RGB = [
  [212, 78, 54],
  [48, 133, 111],
  [52, 88, 152],
  [242, 211, 143],
];

/** Opens `path` by a later launch and waits until its first page is drawn under `label`. */
async function open(app, path, label) {
  await app.runSecondLaunch([path]);
  // The title tells this book from the one before, whose page may still be up.
  const title = basename(path, '.pdf');
  await app.waitFor(
    (title, label) =>
      document.querySelector('[data-reader-title]').textContent === title &&
      document.querySelector('[data-page-label]').textContent === label &&
      document.querySelector('[data-page="right"]').width > 0,
    [title, label],
    { timeout: 60000 },
  );
}

/** The colour of the right page at the centre of each patch. */
function patchColours(app) {
  return app.execute((patches) => {
    const surface = document.querySelector('[data-page="right"]');
    const context = surface.getContext('2d');
    return patches.map(({ x, y }) => {
      const [r, g, b] = context.getImageData(Math.floor(x * surface.width), Math.floor(y * surface.height), 1, 1).data;
      return [r, g, b];
    });
  }, PATCHES);
}

/** The colour of each patch on the book's cover image, once the cover is shown; null until then. */
function coverPatchColours(path, patches) {
  const image = document.querySelector(`.book-open[title="${CSS.escape(path)}"] .cover-image`);
  if (!image?.complete || image.naturalWidth === 0) return null;
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return patches.map(({ x, y }) => {
    const [r, g, b] = context.getImageData(Math.floor(x * canvas.width), Math.floor(y * canvas.height), 1, 1).data;
    return [r, g, b];
  });
}

function assertColours(actual, expected, what) {
  const off = actual.flatMap((rgb, i) => rgb.map((value, c) => Math.abs(value - expected[i][c])));
  assert.ok(Math.max(...off) <= TOLERANCE, `${what}: ${JSON.stringify(actual)}, stored ${JSON.stringify(expected)}`);
}

// The JPEG books, the colours their patches show, and why one may be missing.
const JPEG_BOOKS = [
  ['icc-jpeg.pdf', PATCHES.map((patch) => patch.rgb)],
  ['progressive-jpeg.pdf', PATCHES.map((patch) => patch.rgb)],
  ['cmyk-jpeg.pdf', CMYK_RGB],
];
const skipMissing = (name) => !existsSync(join(books, name)) && 'no wide-gamut ICC profile on this machine';

test('JPEG pages show the colours they store', async (t) => {
  const app = await launchApp(t);
  for (const [name, expected] of JPEG_BOOKS) {
    await t.test(name, { skip: skipMissing(name) }, async () => {
      await open(app, join(books, name), '1 / 1쪽');
      assertColours(await patchColours(app), expected, name);
    });
  }
});

test('covers of JPEG pages show the colours they store', async (t) => {
  const app = await launchApp(t);
  const made = JPEG_BOOKS.map(([name]) => join(books, name)).filter((path) => existsSync(path));
  await app.ipc('automation/drop', { json: { paths: made } });
  for (const [name, expected] of JPEG_BOOKS) {
    await t.test(name, { skip: skipMissing(name) }, async () => {
      const colours = await app.waitFor(coverPatchColours, [join(books, name), PATCHES], { timeout: 60000 });
      // The cover is a JPEG of its own, 420 pixels high: a flat patch keeps its colour within a few levels.
      assertColours(colours, expected, `cover of ${name}`);
    });
  }
});

test('scans over 8 MiB that are encrypted or keep their cross-reference in a stream open and show their pages', async (t) => {
  const app = await launchApp(t);
  for (const name of ['encrypted-scan.pdf', 'xref-stream-scan.pdf']) {
    await t.test(name, async () => {
      await open(app, join(books, name), '1 / 40쪽');
      // The scan's text and page number: dark pixels, as on any page of the corpus scan.
      const darkShare = await app.execute(() => {
        const surface = document.querySelector('[data-page="right"]');
        const { data } = surface.getContext('2d').getImageData(0, 0, surface.width, surface.height);
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 3 * 128) dark += 1;
        return dark / (data.length / 4);
      });
      assert.ok(darkShare > 0.005, `dark share ${darkShare}`);
    });
  }
});

/**
 * In the page: the mean difference per colour channel between the book's cover and its first page
 * as the reader shows it (drawn by PDF.js, or for a scan read by ranges from the same JPEG, which the
 * test after this one compares with PDF.js), scaled to the cover's size; null until the cover is shown.
 */
function coverAgainstPage(path) {
  const image = document.querySelector(`.book-open[title="${CSS.escape(path)}"] .cover-image`);
  if (!image?.complete || image.naturalWidth === 0) return null;
  const pixels = (source) => {
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
    return context.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const [cover, page] = [pixels(image), pixels(document.querySelector('[data-page="right"]'))];
  let sum = 0;
  for (let i = 0; i < cover.length; i += 4) for (let c = 0; c < 3; c += 1) sum += Math.abs(cover[i + c] - page[i + c]);
  return { size: [image.naturalWidth, image.naturalHeight], meanDifference: sum / ((cover.length / 4) * 3) };
}

test("a scan's cover, made from its page's JPEG, and a text book's, drawn by PDF.js, look as the reader draws page 1", async (t) => {
  const app = await launchApp(t);
  // Two JPEG encodings and two scalings apart, a scan stays within a few levels on average; thin
  // glyph edges drawn at two sizes differ more, yet far less than another page or a blank one would.
  const books = [
    { path: corpusBook('scanned-book.pdf'), label: '1 / 400쪽', tolerance: 3 },
    { path: corpusBook('text-book.pdf'), label: '1 / 300쪽', tolerance: 12 },
  ];
  await app.ipc('automation/drop', { json: { paths: books.map(({ path }) => path) } });
  // Every cover first: while the reader shows a book no cover is made.
  for (const { path } of books) await app.waitFor(coverPatchColours, [path, PATCHES], { timeout: 120000 });
  for (const { path, label, tolerance } of books) {
    await t.test(basename(path), async () => {
      await open(app, path, label);
      const { size, meanDifference } = await app.execute(coverAgainstPage, path);
      assert.equal(size[1], 420);
      assert.ok(meanDifference <= tolerance, `mean difference ${meanDifference.toFixed(2)} levels`);
    });
  }
});

/** In the page: keeps a copy of each drawn side under `key`, to compare with another book's. */
function keepSides(key) {
  window.keptSides ??= {};
  for (const side of ['left', 'right']) {
    const surface = document.querySelector(`[data-page="${side}"]`);
    if (surface.width === 0) continue;
    const copy = document.createElement('canvas');
    copy.width = surface.width;
    copy.height = surface.height;
    copy.getContext('2d').drawImage(surface, 0, 0);
    window.keptSides[`${key} ${side}`] = copy;
  }
}

/** In the page: the sizes of a side kept under two keys, and their mean difference per colour channel. */
function keptDifference(keyA, keyB, side) {
  const [a, b] = [keyA, keyB].map((key) => window.keptSides[`${key} ${side}`]);
  if (a.width !== b.width || a.height !== b.height) return { sizes: [[a.width, a.height], [b.width, b.height]], meanDifference: null };
  const [pixelsA, pixelsB] = [a, b].map((canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  let sum = 0;
  for (let i = 0; i < pixelsA.length; i += 4) for (let c = 0; c < 3; c += 1) sum += Math.abs(pixelsA[i + c] - pixelsB[i + c]);
  return { sizes: [[a.width, a.height]], meanDifference: sum / ((pixelsA.length / 4) * 3) };
}

test("a scan over 8 MiB opened from its own objects shows its pages, upright and turned, as PDF.js draws them", async (t) => {
  const app = await launchApp(t);
  // The same pages twice: as a plain table and page tree, drawn from the pages' JPEGs, and with a
  // cross-reference stream, which only PDF.js reads. Pages 2 and 3 are turned by /Rotate 180.
  const twins = [
    ['pdfjs', join(books, 'turned-scan-xref-stream.pdf')],
    ['jpeg', join(books, 'turned-scan.pdf')],
  ];
  for (const [key, path] of twins) {
    await open(app, path, '1 / 40쪽');
    await app.execute(keepSides, `${key} 1`);
    await press(app, 'ArrowRight');
    await waitForSpread(app, '2-3 / 40쪽', { sides: { left: true, right: true }, timeout: 60000 });
    await app.execute(keepSides, `${key} 2-3`);
  }
  await app.screenshot('turned-scan-from-jpegs');
  for (const [spread, side] of [['1', 'right'], ['2-3', 'left'], ['2-3', 'right']]) {
    const { sizes, meanDifference } = await app.execute(keptDifference, `pdfjs ${spread}`, `jpeg ${spread}`, side);
    assert.ok(meanDifference !== null && meanDifference <= 3, `pages ${spread}, ${side}: ${JSON.stringify(sizes)}, mean difference ${meanDifference}`);
  }
});
