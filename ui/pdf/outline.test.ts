import { describe, expect, it } from 'vitest';
import { type FakeNode, fakeOutlinePdf, node, ref, type Dest } from './fake-outline';
import { MAX_CONTENTS_DEPTH, MAX_CONTENTS_ENTRIES, readContents, type ContentsEntry } from './outline';

const entry = (title: string, page: number | null, items: ContentsEntry[] = []): ContentsEntry => ({ title, page, items });

describe('readContents', () => {
  it.each<[string, Dest, number | null]>([
    ['a page object', [ref(105), { name: 'XYZ' }, 0, 700, null], 5],
    ['a named destination', 'chapter-2', 9],
    ['a destination of a name in a string', 'missing', null],
    ['a page index, as some writers put it', [3, { name: 'Fit' }], 3],
    ['a page index beyond the book', [20, { name: 'Fit' }], null],
    ['a negative page index', [-1], null],
    ['an object that is no page', [ref(999), { name: 'Fit' }], null],
    ['no destination (a web link)', null, null],
    ['an empty destination', [], null],
    ['something else', [{ name: 'Fit' }], null],
  ])('resolves %s', async (_name, dest, page) => {
    const pdf = fakeOutlinePdf([node('장', dest)], { 'chapter-2': [ref(109), { name: 'Fit' }] });
    expect(await readContents(pdf)).toEqual([entry('장', page)]);
  });

  it('keeps the nesting and names entries without a title', async () => {
    const pdf = fakeOutlinePdf([
      node(' 1장 ', [ref(100)], [node('1.1', [ref(101)], [node('1.1.1', [ref(102)])]), node('', [ref(103)])]),
      node('2장', [ref(110)]),
    ]);
    expect(await readContents(pdf)).toEqual([
      entry('1장', 0, [entry('1.1', 1, [entry('1.1.1', 2)]), entry('(제목 없음)', 3)]),
      entry('2장', 10),
    ]);
  });

  /** Each entry's title and level (1 at the top), in reading order. */
  const levels = (entries: ContentsEntry[], level = 1): string[] =>
    entries.flatMap((entry) => [`${entry.title}@${level}`, ...levels(entry.items, level + 1)]);

  it('keeps as many levels as real outlines have, listing entries nested deeper at the deepest level in order', async () => {
    // 3,000 levels, each entry the only one inside the one before.
    let deepest: FakeNode[] = [];
    for (let level = 3000; level >= 1; level--) deepest = [node(String(level), [ref(100 + (level % 20))], deepest)];
    const contents = await readContents(fakeOutlinePdf(deepest));
    const levelOf = (n: number) => Math.min(n, MAX_CONTENTS_DEPTH);
    expect(levels(contents)).toEqual(Array.from({ length: MAX_CONTENTS_ENTRIES }, (_, i) => `${i + 1}@${levelOf(i + 1)}`));
    expect(entry(contents[0].title, contents[0].page)).toEqual(entry('1', 1));
  });

  it('keeps the first entries of a longer outline than a reader can use, in reading order', async () => {
    const chapters = Array.from({ length: 100 }, (_, c) => node(`${c}`, [ref(100)], Array.from({ length: 199 }, (_, s) => node(`${c}.${s}`, [1]))));
    const kept = levels(await readContents(fakeOutlinePdf(chapters)));
    expect(kept).toHaveLength(MAX_CONTENTS_ENTRIES);
    expect(kept.slice(0, 3)).toEqual(['0@1', '0.0@2', '0.1@2']);
    expect(kept.at(-1)).toBe('9.198@2');
  });

  it('a book without an outline has no entries', async () => {
    expect(await readContents(fakeOutlinePdf(null))).toEqual([]);
    expect(await readContents(fakeOutlinePdf([]))).toEqual([]);
  });

  it('a lookup that fails leaves only its own entry without a page', async () => {
    const pdf = fakeOutlinePdf([node('a', 'broken'), node('b', [ref(104)])]);
    pdf.getDestination = async () => {
      throw new Error('Invalid destination');
    };
    expect(await readContents(pdf)).toEqual([entry('a', null), entry('b', 4)]);
  });
});
