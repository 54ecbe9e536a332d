// reader/find-text.ts — when typed words and a page's text count as the same: both sides are folded
// alike (Unicode compatibility composition, so decomposed Hangul and full-width forms meet their usual
// forms; lower case), whitespace and line breaks are left out, and a hyphen that ends a line joins the
// word it split. Between two Latin letters or digits a word break must be a break on both sides, so
// "the rapist" is not "therapist"; anywhere else breaks do not count, so Korean words split across
// lines or spaced oddly by the producer still match. Plain string search, no patterns.

/** Text folded for comparison, with where each of its code units came from. */
export interface FoldedText {
  /** The folded characters, whitespace left out. */
  readonly text: string;
  /** For each folded code unit, the source range [from, to) it was folded from. */
  readonly from: Int32Array;
  readonly to: Int32Array;
  /** 1 where whitespace or a line break lay before the folded code unit. */
  readonly spaced: Uint8Array;
}

/** A match as a range [start, end) of the source text. */
export interface TextRange {
  start: number;
  end: number;
}

const HYPHENS = new Set([0x2d, 0x2010, 0x2011]);
const SOFT_HYPHEN = 0xad;
/** Characters that are neither text nor space: zero-width space, joiners, byte-order mark. */
const INVISIBLE = new Set([0x200b, 0x200c, 0x200d, 0x2060, 0xfeff]);
const SPACE = /\s/u;
const MARK = /\p{M}/u;
const LETTER = /\p{L}/u;

function isSpace(codePoint: number): boolean {
  return SPACE.test(String.fromCodePoint(codePoint));
}

/** A code point that belongs to the character before it: a combining mark, a Hangul vowel or final consonant jamo. */
function joinsPrevious(codePoint: number): boolean {
  if ((codePoint >= 0x1160 && codePoint <= 0x11ff) || (codePoint >= 0xd7b0 && codePoint <= 0xd7ff)) return true;
  return codePoint >= 0x300 && MARK.test(String.fromCodePoint(codePoint));
}

/** A character folded to itself: ASCII (but capitals) and precomposed Hangul syllables. */
function foldsToItself(codePoint: number): boolean {
  return (codePoint < 0x80 && !(codePoint >= 0x41 && codePoint <= 0x5a)) || (codePoint >= 0xac00 && codePoint <= 0xd7a3);
}

/** A Latin letter or a digit, between which word breaks count. */
function isWordUnit(unit: number): boolean {
  return (unit >= 0x30 && unit <= 0x39) || (unit >= 0x61 && unit <= 0x7a) || (unit >= 0xc0 && unit <= 0x24f && unit !== 0xd7 && unit !== 0xf7);
}

/** Where the line break after a hyphen at `at` ends (spaces before it included), or -1 if no line ends there. */
function lineBreakAfter(text: string, at: number): number {
  let index = at;
  while (text[index] === ' ' || text[index] === '\t') index += 1;
  if (text[index] === '\r' && text[index + 1] === '\n') return index + 2;
  return text[index] === '\n' || text[index] === '\r' ? index + 1 : -1;
}

const STRING_CHUNK = 8192;

/** The string of UTF-16 code units, built in chunks that stay within the arguments a call may take. */
function stringOf(units: number[]): string {
  let text = '';
  for (let start = 0; start < units.length; start += STRING_CHUNK) {
    text += String.fromCharCode(...units.slice(start, start + STRING_CHUNK));
  }
  return text;
}

/** Folds text for comparison; the source's line breaks are '\n' (or '\r\n'). */
export function foldText(source: string): FoldedText {
  const units: number[] = [];
  const from: number[] = [];
  const to: number[] = [];
  const spaced: number[] = [];
  let pendingSpace = false;
  let index = 0;
  const push = (unit: number, start: number, end: number) => {
    units.push(unit);
    from.push(start);
    to.push(end);
    spaced.push(pendingSpace ? 1 : 0);
    pendingSpace = false;
  };
  while (index < source.length) {
    const codePoint = source.codePointAt(index)!;
    let end = index + (codePoint > 0xffff ? 2 : 1);
    if (isSpace(codePoint)) {
      pendingSpace = true;
      index = end;
      continue;
    }
    if (codePoint === SOFT_HYPHEN || INVISIBLE.has(codePoint)) {
      index = end;
      continue;
    }
    if (HYPHENS.has(codePoint) && units.length > 0 && LETTER.test(String.fromCharCode(units.at(-1)!))) {
      const joined = lineBreakAfter(source, end);
      if (joined >= 0) {
        index = joined;
        continue;
      }
    }
    while (end < source.length) {
      const next = source.codePointAt(end)!;
      if (!joinsPrevious(next)) break;
      end += next > 0xffff ? 2 : 1;
    }
    if (end - index === 1 && foldsToItself(codePoint)) {
      push(codePoint, index, end);
    } else {
      for (const character of source.slice(index, end).normalize('NFKC').toLowerCase()) {
        if (isSpace(character.codePointAt(0)!)) pendingSpace = true;
        else for (let unit = 0; unit < character.length; unit += 1) push(character.charCodeAt(unit), index, end);
      }
    }
    index = end;
  }
  return {
    text: stringOf(units),
    from: Int32Array.from(from),
    to: Int32Array.from(to),
    spaced: Uint8Array.from(spaced),
  };
}

/** Whether the word breaks between Latin letters and digits of the query lie where the page has them. */
function sameWordBreaks(page: FoldedText, at: number, query: FoldedText): boolean {
  const text = query.text;
  for (let index = 1; index < text.length; index += 1) {
    if (!isWordUnit(text.charCodeAt(index - 1)) || !isWordUnit(text.charCodeAt(index))) continue;
    if (page.spaced[at + index] !== query.spaced[index]) return false;
  }
  return true;
}

/** Every match of the query in the page, in order, not overlapping, as ranges of the page's source. */
export function findMatches(page: FoldedText, query: FoldedText): TextRange[] {
  const needle = query.text;
  const matches: TextRange[] = [];
  if (needle === '') return matches;
  let at = page.text.indexOf(needle);
  while (at >= 0) {
    if (sameWordBreaks(page, at, query)) {
      matches.push({ start: page.from[at], end: page.to[at + needle.length - 1] });
      at = page.text.indexOf(needle, at + needle.length);
    } else {
      at = page.text.indexOf(needle, at + 1);
    }
  }
  return matches;
}
