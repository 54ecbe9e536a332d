// e2e/text-book.mjs — a book of Korean and Latin text drawn with a real font (rsvg-convert with
// NanumMyeongjo, as the corpus's text book), each line at a known place, for finding words in it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Size of a line's letters and the page sizes, in SVG pixels. */
export const FONT_SIZE = 24;
export const PAGE = [420, 595];
export const WIDE_PAGE = [840, 595];

/**
 * The pages: each a list of lines `{ text, x, y }` (y the baseline) and, for a wide page, `wide`.
 * Page index 4 is wide; "흐름" stands at the start of a line on pages 1, 2 (twice), 4 and 5, each
 * at another height, and "Hello World" once on page 3.
 */
export const TEXT_PAGES = [
  { lines: [{ text: '찾기 시험 책', x: 60, y: 120 }] },
  { lines: [{ text: '흐름을 따라 읽는다', x: 60, y: 160 }, { text: '대한민국의 역사', x: 60, y: 220 }] },
  { lines: [{ text: '흐름이 바뀌는 곳', x: 60, y: 260 }, { text: '흐름 둘째', x: 60, y: 420 }] },
  { lines: [{ text: 'Hello World, again', x: 60, y: 300 }, { text: '바다와 산', x: 60, y: 360 }] },
  { wide: true, lines: [{ text: '흐름은 넓은 쪽에도', x: 480, y: 340 }] },
  { lines: [{ text: '흐름의 끝', x: 60, y: 500 }] },
];

/** The size of a page of the text book in SVG pixels. */
export function textPageSize(page) {
  return TEXT_PAGES[page].wide ? WIDE_PAGE : PAGE;
}

function pageSvg({ wide, lines }) {
  const [width, height] = wide ? WIDE_PAGE : PAGE;
  const texts = lines.map(
    ({ text, x, y }) => `<text x="${x}" y="${y}" font-family="NanumMyeongjo" font-size="${FONT_SIZE}" fill="#111">${text}</text>`,
  );
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><rect width="100%" height="100%" fill="#fff"/>${texts.join('')}</svg>`;
}

/** Writes the text book to `path` and returns the path. */
export function writeTextBook(path) {
  const folder = mkdtempSync(join(tmpdir(), 'text-book-'));
  try {
    const files = TEXT_PAGES.map((page, index) => {
      const file = join(folder, `${index}.svg`);
      writeFileSync(file, pageSvg(page));
      return file;
    });
    const result = spawnSync('rsvg-convert', ['-f', 'pdf', '-o', path, ...files], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`rsvg-convert failed: ${result.stderr}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  return path;
}
