// A book whose every page is one solid colour with its page number in white, so that a single pixel
// of a drawing surface tells which page it shows.
import { writeFileSync } from 'node:fs';
import { contentStream, outlineObjects, pdfBytes } from './fixtures.js';

/** Page colours, 0 … 255 per channel; page index i has PAGE_COLOURS[i % length]. */
export const PAGE_COLOURS = [
  [200, 40, 40],
  [40, 160, 60],
  [40, 70, 200],
  [220, 180, 30],
  [160, 50, 170],
  [30, 170, 180],
  [240, 120, 30],
  [110, 80, 40],
  [120, 200, 90],
  [230, 90, 150],
  [70, 70, 70],
  [150, 150, 230],
];

/** The page index whose colour is nearest to an RGB sample, or null for no sample. */
export function pageOfColour(rgb) {
  if (!rgb) return null;
  let best = null;
  let bestDistance = Infinity;
  PAGE_COLOURS.forEach((colour, page) => {
    const distance = colour.reduce((sum, channel, i) => sum + (channel - rgb[i]) ** 2, 0);
    if (distance < bestDistance) [best, bestDistance] = [page, distance];
  });
  return bestDistance < 40 ** 2 ? best : `unknown ${rgb}`;
}

/** The size in points of a page of the coloured book written with these options. */
export function pageSize(page, { widePages = [], sizes = {} } = {}) {
  return sizes[page] ?? [widePages.includes(page) ? 840 : 420, 595];
}

/** Rectangles in the form a heavy page draws over and over, and how often it draws it. */
const HEAVY_FORM_RECTS = 2000;
const HEAVY_FORM_USES = 50;

/**
 * Writes a PDF of `pages` pages to `path` and returns the path. Each page is 420 × 595 pt, the page
 * indices in `widePages` twice as wide (840 × 595 pt), unless `sizes` gives page index i the size
 * [width, height] in points. The page indices in `heavyPages` look the same but take long to draw:
 * they paint 100,000 small squares of their colour. `outline` gives the book contents: entries `{title, items}` leading to
 * a page index by `page` (a /Dest), `goTo` (a GoTo action) or `name` (a named destination to page
 * index `names[name]`), or elsewhere by `uri`.
 */
export function writeColouredBook(
  path,
  pages = PAGE_COLOURS.length,
  { widePages = [], sizes = {}, outline, names = {}, heavyPages = [] } = {},
) {
  // 1 catalogue, 2 page tree (written last), 3 font, 4 the heavy pages' form, then each page's
  // contents and page object.
  const squares = contentStream(
    Array.from({ length: HEAVY_FORM_RECTS }, (_, i) => `${(i * 7) % 400} ${(i * 13) % 580} 3 3 re f`).join('\n'),
  );
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    null,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>',
    { dictionary: squares.dictionary.replace('<<', '<< /Type /XObject /Subtype /Form /BBox [0 0 420 595]'), stream: squares.stream },
  ];
  const kids = [];
  for (let page = 0; page < pages; page += 1) {
    const [r, g, b] = PAGE_COLOURS[page % PAGE_COLOURS.length].map((channel) => (channel / 255).toFixed(3));
    const [width, height] = pageSize(page, { widePages, sizes });
    const heavy = heavyPages.includes(page) ? ' /Heavy Do'.repeat(HEAVY_FORM_USES) : '';
    const stream = `${r} ${g} ${b} rg 0 0 ${width} ${height} re f${heavy} BT /F1 90 Tf 1 1 1 rg 40 ${height - 125} Td (${page + 1}) Tj ET`;
    objects.push(contentStream(stream));
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 3 0 R >> /XObject << /Heavy 4 0 R >> >> ` +
        `/Contents ${objects.length} 0 R >>`,
    );
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  if (outline) {
    const fit = (page) => `[${kids[page]} /Fit]`;
    const withDestinations = (entries) =>
      entries.map(({ title, page, goTo, name, uri, items = [] }) => ({
        title,
        dest: name !== undefined ? `(${name})` : page !== undefined && fit(page),
        action: goTo !== undefined ? `<< /S /GoTo /D ${fit(goTo)} >>` : uri && `<< /S /URI /URI (${uri}) >>`,
        items: withDestinations(items),
      }));
    const named = Object.entries(names).flatMap(([name, page]) => [`(${name})`, fit(page)]);
    objects[0] = `<< /Type /Catalog /Pages 2 0 R /Outlines ${objects.length + 1} 0 R /Names << /Dests << /Names [${named.join(' ')}] >> >> >>`;
    objects.push(...outlineObjects(withDestinations(outline), objects.length + 1));
  }
  writeFileSync(path, pdfBytes(objects));
  return path;
}
