// Small generated PDF books for the library tests and the cover benchmark: each page a coloured
// field with a big label, so covers can be told apart on screenshots.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { contentStream, pdfBytes } from './fixtures.js';

/**
 * The bytes of a PDF of `pages` pages of `width` × `height` points, labelled `label` (ASCII) and
 * tinted by `hue` (0–1).
 */
export function makePdf({ width = 420, height = 595, pages = 1, label = 'BOOK', hue = 0.08 } = {}) {
  const [r, g, b] = hueToRgb(hue).map((value) => value.toFixed(3));
  const objects = [];
  const add = (body) => objects.push(body) + 2; // object numbers start at 3; 1 and 2 are fixed
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>');
  const kids = [];
  for (let page = 1; page <= pages; page += 1) {
    const size = Math.round(Math.min(width, height) / 5);
    const text = `${label} ${page}`.replace(/[()\\]/g, '');
    const stream = [
      `${r} ${g} ${b} rg 0 0 ${width} ${height} re f`,
      `1 1 1 rg ${width * 0.1} ${height * 0.1} ${width * 0.8} ${height * 0.8} re f`,
      `BT /F1 ${size} Tf 0 0 0 rg ${width * 0.14} ${height / 2} Td (${text}) Tj ET`,
    ].join('\n');
    const contents = add(contentStream(stream));
    kids.push(
      add(
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] ` +
          `/Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${contents} 0 R >>`,
      ),
    );
  }
  const all = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${kids.map((kid) => `${kid} 0 R`).join(' ')}] /Count ${kids.length} >>`,
    ...objects,
  ];
  return pdfBytes(all);
}

/** Writes `count` small books named book-0001.pdf … into `dir` and gives their paths. */
export function writeBooks(dir, count, options = {}) {
  mkdirSync(dir, { recursive: true });
  return Array.from({ length: count }, (_, index) => {
    const name = `book-${String(index + 1).padStart(4, '0')}`;
    const path = join(dir, `${name}.pdf`);
    writeFileSync(path, makePdf({ label: String(index + 1), hue: (index * 0.137) % 1, ...options }));
    return path;
  });
}

function hueToRgb(hue) {
  const channel = (shift) => {
    const k = (shift + hue * 12) % 12;
    return 0.75 - 0.25 * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [channel(0), channel(8), channel(4)];
}
