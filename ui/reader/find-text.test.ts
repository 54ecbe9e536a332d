import { describe, expect, it } from 'vitest';
import { findMatches, foldText } from './find-text';
import { PageText } from './page-text';

/** The matched source texts of `query` in `page`. */
function matched(page: string, query: string): string[] {
  return findMatches(foldText(page), foldText(query)).map(({ start, end }) => page.slice(start, end));
}

describe('findMatches', () => {
  const nfd = (text: string) => text.normalize('NFD');
  it.each([
    ['the same Hangul', '역사의 흐름을 본다', '흐름', ['흐름']],
    ['decomposed Hangul on the page', nfd('역사의 흐름을 본다'), '흐름', [nfd('흐름')]],
    ['decomposed Hangul typed', '역사의 흐름을 본다', nfd('흐름'), ['흐름']],
    ['full-width Latin and digits on the page', 'ＰＤＦ １２３쪽', 'pdf 123', ['ＰＤＦ １２３']],
    ['half-width katakana typed', 'カタカナ', 'ｶﾀｶﾅ', ['カタカナ']],
    ['Latin in any case', 'Chapter 3: CHAPTER three', 'chapter', ['Chapter', 'CHAPTER']],
    ['a hyphen at a line end joins the word', 'an extra-\nordinary day', 'extraordinary', ['extra-\nordinary']],
    ['a hyphen inside a line stays', 'well-known', 'well-known', ['well-known']],
    ['a run of spaces is one space', 'one    two\tthree', 'one two three', ['one    two\tthree']],
    ['a line break is a space between Latin words', 'one\ntwo', 'one two', ['one\ntwo']],
    ['a Korean word split across lines', '대한\n민국의 역사', '대한민국', ['대한\n민국']],
    ['a Korean word spaced by the producer', '대 한 민 국', '대한민국', ['대 한 민 국']],
    ['spaces typed inside a Korean word', '대한민국', '대한 민국', ['대한민국']],
    ['a break between Latin words must be one', 'therapist', 'the rapist', []],
    ['Latin words run together are not two', 'the rapist', 'therapist', []],
    ['no match', '역사의 흐름', '바다', []],
    ['nothing typed', '역사', '  ', []],
    ['matches do not overlap', 'aaaa', 'aa', ['aa', 'aa']],
    ['the ligature fi', 'ﬁnal', 'final', ['ﬁnal']],
  ])('%s', (_, page, query, expected) => {
    expect(matched(page, query)).toEqual(expected);
  });
});

describe('PageText', () => {
  // Two runs on one line and one on the next: each 0.4 of the page wide, 0.05 high.
  const runs = [
    { text: '대한', endsLine: false, box: [0.1, 0.2, 0.4, 0, 0, -0.05] as const },
    { text: '민국의', endsLine: true, box: [0.5, 0.2, 0.3, 0, 0, -0.05] as const },
    { text: 'Hello world', endsLine: false, box: [0.1, 0.3, 0.55, 0, 0, -0.05] as const },
  ];
  const page = new PageText(runs);
  const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height });

  it.each([
    ['a match across two runs gives a box in each', '대한민국', [box(0.1, 0.15, 0.4, 0.05), box(0.5, 0.15, 0.2, 0.05)]],
    // Ten Latin letters of 0.55 em and a space of 0.3 em: "world" starts 3.05 em into 5.8 em.
    ['a match inside a run takes its share of the run', 'world', [box(0.1 + (0.55 * 3.05) / 5.8, 0.25, (0.55 * 2.75) / 5.8, 0.05)]],
  ])('%s', (_, query, boxes) => {
    const [match] = page.matches(foldText(query));
    const found = page.boxesOf(match);
    expect(found).toHaveLength(boxes.length);
    found.forEach((actual, index) => {
      for (const key of ['left', 'top', 'width', 'height'] as const) expect(actual[key]).toBeCloseTo(boxes[index][key], 5);
    });
  });

  it('gives a line of context around a match', () => {
    const [match] = page.matches(foldText('민국'));
    expect(page.contextOf(match)).toEqual(['대한', '민국', '의 Hello world']);
  });

  it('knows a page without text', () => {
    expect(new PageText([]).hasText()).toBe(false);
    expect(new PageText([{ text: ' ', endsLine: true, box: [0, 0, 0, 0, 0, 0] }]).hasText()).toBe(false);
    expect(page.hasText()).toBe(true);
  });
});
