#!/usr/bin/env node
// Books that catch what the fast paths for scanned books can get wrong, made from Debian tools
// (imagemagick, qpdf) and the corpus's scanned book:
//
//   icc-jpeg.pdf            a DeviceRGB JPEG that embeds a wide-gamut ICC profile (colours must not move)
//   cmyk-jpeg.pdf           a DeviceCMYK JPEG (PDF.js decodes it itself)
//   progressive-jpeg.pdf    a progressive DeviceRGB JPEG
//   encrypted-scan.pdf      40 scanned pages over 8 MiB, encrypted with an empty user password
//   xref-stream-scan.pdf    40 scanned pages over 8 MiB whose cross-reference is a stream
//   rotated-scan.pdf        4 scanned pages turned by /Rotate 90, 180, 270 and 0
//   turned-scan.pdf         40 scanned pages over 8 MiB, pages 2 and 3 turned by /Rotate 180, opened
//                           from its own objects (a plain table and page tree)
//   turned-scan-xref-stream.pdf   the same pages with a cross-reference stream, left to PDF.js
//
// The three JPEG books show four flat patches; `PATCHES` gives their colours and where they are.
//
// Usage: node e2e/regression-books.mjs OUTDIR SCANNED_BOOK
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { contentStream, pdfBytes } from './fixtures.js';

const WIDTH = 800;
const HEIGHT = 1000;

/** The patches of the JPEG books: colour as stored, and the patch's centre as fractions of the page. */
export const PATCHES = [
  { rgb: [200, 50, 50], x: 0.25, y: 0.25 },
  { rgb: [50, 160, 80], x: 0.75, y: 0.25 },
  { rgb: [50, 80, 200], x: 0.25, y: 0.75 },
  { rgb: [230, 210, 120], x: 0.75, y: 0.75 },
];

/** Wide-gamut profiles that move colours far when a decoder applies them (Debian libgs-common). */
const PROFILES = ['/usr/share/color/icc/ghostscript/rommrgb.icc', '/usr/share/color/icc/ghostscript/a98.icc'];

const hex = ([r, g, b]) => `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;

function patchImage(path) {
  const [a, b, c, d] = PATCHES.map((p) => `xc:${hex(p.rgb)}`);
  const size = `${WIDTH / 2}x${HEIGHT / 2}`;
  execFileSync('convert', ['(', '-size', size, a, b, '+append', ')', '(', '-size', size, c, d, '+append', ')', '-append', path]);
}

/**
 * A one-page PDF showing `jpeg` over the whole page, its samples declared as `colorSpace`. ImageMagick
 * writes CMYK JPEGs inverted, as Adobe's tools do; the image's /Decode array turns them back, as
 * img2pdf and Ghostscript do for such JPEGs.
 */
function jpegPdf(jpeg, colorSpace) {
  const decode = colorSpace === 'DeviceCMYK' ? ' /Decode [1 0 1 0 1 0 1 0]' : '';
  const [w, h] = [WIDTH * 0.6, HEIGHT * 0.6];
  return pdfBytes([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Count 1 /Kids [3 0 R] >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>`,
    contentStream(`q ${w} 0 0 ${h} 0 0 cm /Im0 Do Q`),
    {
      dictionary: `<< /Type /XObject /Subtype /Image /Width ${WIDTH} /Height ${HEIGHT} /ColorSpace /${colorSpace} /BitsPerComponent 8${decode} /Filter /DCTDecode /Length ${jpeg.length} >>`,
      stream: jpeg,
    },
  ]);
}

export function makeRegressionBooks(outDir, scannedBook) {
  mkdirSync(outDir, { recursive: true });
  const work = join(outDir, '.work');
  mkdirSync(work, { recursive: true });
  const png = join(work, 'patches.png');
  patchImage(png);
  const jpegs = [
    ['progressive-jpeg', 'DeviceRGB', ['-interlace', 'JPEG']],
    ['cmyk-jpeg', 'DeviceCMYK', ['-colorspace', 'CMYK']],
  ];
  const profile = PROFILES.find((path) => existsSync(path));
  if (profile) jpegs.push(['icc-jpeg', 'DeviceRGB', ['-profile', profile]]);
  else console.warn('regression-books: no wide-gamut ICC profile (apt-get install libgs-common); icc-jpeg.pdf not made');
  for (const [name, colorSpace, options] of jpegs) {
    const jpeg = join(work, `${name}.jpg`);
    execFileSync('convert', [png, '-quality', '95', ...options, jpeg]);
    writeFileSync(join(outDir, `${name}.pdf`), jpegPdf(readFileSync(jpeg), colorSpace));
  }
  const fortyPages = join(work, 'forty.pdf');
  execFileSync('qpdf', ['--deterministic-id', '--empty', '--pages', scannedBook, '1-40', '--', fortyPages]);
  execFileSync('qpdf', ['--deterministic-id', '--object-streams=generate', fortyPages, join(outDir, 'xref-stream-scan.pdf')]);
  execFileSync('qpdf', ['--static-id', '--static-aes-iv', '--encrypt', '', 'owner', '256', '--', fortyPages, join(outDir, 'encrypted-scan.pdf')]);
  const turned = join(outDir, 'turned-scan.pdf');
  execFileSync('qpdf', ['--deterministic-id', fortyPages, '--rotate=+180:2-3', turned]);
  execFileSync('qpdf', ['--deterministic-id', '--object-streams=generate', turned, join(outDir, 'turned-scan-xref-stream.pdf')]);
  const rotated = join(outDir, 'rotated-scan.pdf');
  execFileSync('qpdf', ['--deterministic-id', '--empty', '--pages', scannedBook, '1-4', '--', '--rotate=+90:1', '--rotate=+180:2', '--rotate=+270:3', rotated]);
  rmSync(work, { recursive: true, force: true });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [outDir, scannedBook] = process.argv.slice(2);
  if (!outDir || !scannedBook) {
    console.error('usage: node e2e/regression-books.mjs OUTDIR SCANNED_BOOK');
    process.exit(2);
  }
  makeRegressionBooks(outDir, scannedBook);
}
