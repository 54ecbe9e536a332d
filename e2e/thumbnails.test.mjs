// Thumbnails in the real application: a scanned page made from its JPEG alone (also one turned by its
// page's /Rotate) must look like PDF.js's drawing of the page at the same size, and every other page
// (text, a rotated text page, CMYK, books whose structure is not read directly) must be drawn by PDF.js.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { corpusBook } from './corpus.js';
import { launchApp } from './harness.js';
import { makeRegressionBooks, PATCHES } from './regression-books.mjs';
import { installThumbnailProbe } from './thumbnail-probe.mjs';

const books = mkdtempSync(join(tmpdir(), 'chaekpyeolchim-thumbnails-'));
after(() => rmSync(books, { recursive: true, force: true }));
makeRegressionBooks(books, corpusBook('scanned-book.pdf'));

const HEIGHT = 200;
// Mean difference per colour channel between the two drawings, each blurred over 3 × 3 pixels, in
// levels of 255. Both scale a 2400-pixel scan down twelvefold by different filters (the thumbnail's
// text comes out a little sharper): the same page differs by about 3, two pages of text by about 14.
const SAME_PAGE = 5;

/** Each RGB channel of RGBA `pixels` averaged over the 3 × 3 pixels around each pixel. */
function blurred(pixels, width, height) {
  const out = new Float32Array((pixels.length / 4) * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      for (let c = 0; c < 3; c += 1) {
        let sum = 0;
        let count = 0;
        for (let ny = Math.max(0, y - 1); ny <= Math.min(height - 1, y + 1); ny += 1) {
          for (let nx = Math.max(0, x - 1); nx <= Math.min(width - 1, x + 1); nx += 1) {
            sum += pixels[(ny * width + nx) * 4 + c];
            count += 1;
          }
        }
        out[(y * width + x) * 3 + c] = sum / count;
      }
    }
  }
  return out;
}

/**
 * Draws a page by PDF.js and then as a thumbnail (`otherPageIndex` for PDF.js's, to tell pages apart).
 * Gives the thumbnail's drawing, its pixels and its mean difference from PDF.js's.
 */
async function compare(app, path, pageIndex, otherPageIndex = pageIndex) {
  await app.execute((path) => window.thumbnailProbe.open(path), path);
  const draw = async (page, way) => {
    const drawn = await app.execute((...args) => window.thumbnailProbe.draw(...args), path, page, HEIGHT, way);
    return { ...drawn, pixels: await app.execute(() => window.thumbnailProbe.pixels()) };
  };
  const pdfjs = await draw(otherPageIndex, 'pdfjs');
  const thumbnail = await draw(pageIndex, 'thumbnail');
  const { width, height } = pdfjs;
  assert.deepEqual([thumbnail.width, thumbnail.height], [width, height], `size of ${path} page ${pageIndex + 1}`);
  const [a, b] = [thumbnail, pdfjs].map(({ pixels }) => blurred(pixels, width, height));
  const sum = a.reduce((total, value, i) => total + Math.abs(value - b[i]), 0);
  return { ...thumbnail, meanDifference: sum / a.length };
}

/** The colour of `pixels` at the centre of each patch of the JPEG books. */
const patchColours = ({ pixels, width, height }) =>
  PATCHES.map(({ x, y }) => {
    const at = (Math.floor(y * height) * width + Math.floor(x * width)) * 4;
    return [...pixels.slice(at, at + 3)];
  });

test('thumbnails of scanned pages come from their JPEGs and look as PDF.js draws the pages', async (t) => {
  const app = await launchApp(t);
  await installThumbnailProbe(app);
  const scanned = corpusBook('scanned-book.pdf');
  for (const pageIndex of [0, 1, 250]) {
    await t.test(`scanned book, page ${pageIndex + 1}`, async () => {
      const { meanDifference, drawnByPdfjs } = await compare(app, scanned, pageIndex);
      t.diagnostic(`page ${pageIndex + 1}: mean difference ${meanDifference.toFixed(2)}`);
      assert.equal(drawnByPdfjs, false, 'made from the JPEG');
      assert.ok(meanDifference <= SAME_PAGE, `mean difference ${meanDifference.toFixed(2)}`);
    });
  }
  await t.test('the difference tells pages apart', async () => {
    const { meanDifference } = await compare(app, scanned, 1, 2);
    t.diagnostic(`pages 2 and 3: mean difference ${meanDifference.toFixed(2)}`);
    assert.ok(meanDifference > 2 * SAME_PAGE, `pages 2 and 3 differ by ${meanDifference.toFixed(2)}`);
  });
  for (const [pageIndex, rotate] of [[0, 90], [1, 180], [2, 270], [3, 0]]) {
    await t.test(`a scanned page turned by ${rotate} degrees`, async () => {
      const { meanDifference, drawnByPdfjs } = await compare(app, join(books, 'rotated-scan.pdf'), pageIndex);
      t.diagnostic(`turned by ${rotate}: mean difference ${meanDifference.toFixed(2)}`);
      assert.equal(drawnByPdfjs, false, 'made from the JPEG');
      assert.ok(meanDifference <= SAME_PAGE, `mean difference ${meanDifference.toFixed(2)}`);
    });
  }
  for (const name of ['icc-jpeg.pdf', 'progressive-jpeg.pdf']) {
    const path = join(books, name);
    const skip = !existsSync(path) && 'no wide-gamut ICC profile on this machine';
    await t.test(`${name}: the colours it stores`, { skip }, async () => {
      const thumbnail = await compare(app, path, 0);
      assert.equal(thumbnail.drawnByPdfjs, false, 'made from the JPEG');
      assert.ok(thumbnail.meanDifference <= SAME_PAGE, `mean difference ${thumbnail.meanDifference.toFixed(2)}`);
      const colours = patchColours(thumbnail);
      const off = colours.flatMap((rgb, i) => rgb.map((value, c) => Math.abs(value - PATCHES[i].rgb[c])));
      // JPEG at quality 95 keeps a flat patch within a few levels; a colour-managed decode moves it further.
      assert.ok(Math.max(...off) <= 6, `${JSON.stringify(colours)}, stored ${JSON.stringify(PATCHES.map((patch) => patch.rgb))}`);
    });
  }
});

test('every other page is drawn by PDF.js', async (t) => {
  const app = await launchApp(t);
  await installThumbnailProbe(app);
  const cases = [
    ['a text page', corpusBook('text-book.pdf'), 4],
    ['a rotated text page', corpusBook('rotated.pdf'), 0],
    ['a CMYK JPEG', join(books, 'cmyk-jpeg.pdf'), 0],
    ['a scan whose cross-reference is a stream', join(books, 'xref-stream-scan.pdf'), 3],
    ['an encrypted scan', join(books, 'encrypted-scan.pdf'), 3],
  ];
  for (const [what, path, pageIndex] of cases) {
    await t.test(what, async () => {
      const { drawnByPdfjs, meanDifference } = await compare(app, path, pageIndex);
      assert.equal(drawnByPdfjs, true, 'drawn by PDF.js');
      assert.equal(meanDifference, 0);
    });
  }
});
