// reader/page-text.ts — one page's text as the finder keeps it: the page's runs joined into one text
// (a line's end as '\n'), folded once for comparison, and the boxes of the runs, so that a match
// becomes boxes over its glyphs and a line of context.
import type { PageTextItem } from '../pdf';
import { findMatches, foldText, type FoldedText, type TextRange } from './find-text';

/** A box on a page in fractions of its width and height, y downwards. */
export interface PageBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * How far a character advances, in ems, as far as one can tell without its font: Hangul, CJK and
 * full-width forms one em, a space a third, anything else a little over half.
 */
function advanceOf(unit: number): number {
  if (unit === 0x20 || unit === 0xa0) return 0.3;
  const wide =
    (unit >= 0x1100 && unit <= 0x11ff) ||
    (unit >= 0x2e80 && unit <= 0xa4cf) ||
    (unit >= 0xac00 && unit <= 0xd7af) ||
    (unit >= 0xf900 && unit <= 0xfaff) ||
    (unit >= 0xff00 && unit <= 0xff60);
  return wide ? 1 : 0.55;
}

/** Characters of context on either side of a match. */
const CONTEXT_CHARACTERS = 24;
const BOX_VALUES = 6;

export class PageText {
  readonly #source: string;
  readonly #folded: FoldedText;
  /** Where each run starts in the source, one more entry for the end, and where each run's characters end. */
  readonly #starts: Int32Array;
  readonly #ends: Int32Array;
  readonly #boxes: Float32Array;

  constructor(items: readonly PageTextItem[]) {
    let source = '';
    const starts = new Int32Array(items.length + 1);
    const ends = new Int32Array(items.length);
    this.#boxes = new Float32Array(items.length * BOX_VALUES);
    items.forEach((item, index) => {
      starts[index] = source.length;
      source += item.text;
      ends[index] = source.length;
      this.#boxes.set(item.box, index * BOX_VALUES);
      if (item.endsLine) source += '\n';
    });
    starts[items.length] = source.length;
    this.#source = source;
    this.#starts = starts;
    this.#ends = ends;
    this.#folded = foldText(source);
  }

  /** Whether the page has anything to find. */
  hasText(): boolean {
    return this.#folded.text.length > 0;
  }

  matches(query: FoldedText): TextRange[] {
    return findMatches(this.#folded, query);
  }

  /**
   * The boxes of a range's glyphs, one for each run it touches. A run is shared out among its
   * characters by their estimated advance (`advanceOf`).
   */
  boxesOf({ start, end }: TextRange): PageBox[] {
    const boxes: PageBox[] = [];
    const runs = this.#starts.length - 1;
    for (let run = this.#runAt(start); run < runs && this.#starts[run] < end; run += 1) {
      const runStart = this.#starts[run];
      const runEnd = this.#ends[run];
      const first = Math.max(start, runStart);
      const last = Math.min(end, runEnd);
      if (last <= first) continue;
      const [before, inside, total] = [this.#advance(runStart, first), this.#advance(first, last), this.#advance(runStart, runEnd)];
      boxes.push(this.#boxOfRun(run, before / total, (before + inside) / total));
    }
    return boxes;
  }

  /** The match with some text either side on one line: [before, match, after]. */
  contextOf({ start, end }: TextRange): [string, string, string] {
    const oneLine = (text: string) => text.replace(/\s+/gu, ' ');
    const before = this.#source.slice(Math.max(0, start - CONTEXT_CHARACTERS), start);
    const after = this.#source.slice(end, end + CONTEXT_CHARACTERS);
    return [oneLine(before).trimStart(), oneLine(this.#source.slice(start, end)), oneLine(after).trimEnd()];
  }

  /** The estimated advance of the source's characters [from, to). */
  #advance(from: number, to: number): number {
    let advance = 0;
    for (let index = from; index < to; index += 1) advance += advanceOf(this.#source.charCodeAt(index));
    return advance;
  }

  /** The run that holds source index `at`. */
  #runAt(at: number): number {
    let low = 0;
    let high = this.#starts.length - 2;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (this.#starts[middle] <= at) low = middle;
      else high = middle - 1;
    }
    return Math.max(0, low);
  }

  /** The bounding box of a share [from, to] of a run's way along. */
  #boxOfRun(run: number, from: number, to: number): PageBox {
    const [x, y, alongX, alongY, upX, upY] = this.#boxes.subarray(run * BOX_VALUES, (run + 1) * BOX_VALUES);
    const xs = [x + alongX * from, x + alongX * to];
    const ys = [y + alongY * from, y + alongY * to];
    xs.push(xs[0] + upX, xs[1] + upX);
    ys.push(ys[0] + upY, ys[1] + upY);
    const left = Math.min(...xs);
    const top = Math.min(...ys);
    return { left, top, width: Math.max(...xs) - left, height: Math.max(...ys) - top };
  }
}
