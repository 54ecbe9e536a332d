import { describe, expect, it } from 'vitest';
import { fakeOutlinePdf, node, ref, type Dest } from './fake-outline';
import { readContents, type ContentsEntry } from './outline';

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
