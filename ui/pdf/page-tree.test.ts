import { describe, expect, it } from 'vitest';
import { readPage } from './page-tree';
import { open, pdf, scan } from './test-pdfs';

const CATALOG = '<< /Type /Catalog /Pages 2 0 R >>';
const PAGES = '<< /Type /Pages /Kids [3 0 R] /Count 1 >>';
const PAGE = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 510 720] >>';

// A book whose object table is not read here at all (its tree fails the opening's checks) is left
// to PDF.js as surely as one whose first page is not found.
async function page(objects: Record<number, string>, pageIndex = 0) {
  const table = (await open(pdf(objects))).objects;
  return table && readPage(table, pageIndex);
}

const firstPage = (objects: Record<number, string>) => page(objects);

describe('readPage', () => {
  it("gives a scan's first page as PDF.js sees it", async () => {
    expect(await readPage((await open(scan())).objects!, 0)).toEqual({
      ref: { num: 3, gen: 0 },
      view: [0, 0, 510, 720],
      rotate: 0,
      pageCount: 1,
      width: 510,
      height: 720,
    });
  });

  it('walks down the first kids, taking what the page inherits from the nearest node and the count from the top', async () => {
    expect(
      await firstPage({
        1: CATALOG,
        2: '<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 300 /MediaBox [0 0 1 1] /Rotate 180 >>',
        4: '<< /Type /Pages /Kids [5 0 R] /Count 2 /MediaBox [0 0 600 800] /Rotate 90 >>',
        5: '<< /Type /Page /Parent 4 0 R >>',
      }),
    ).toMatchObject({ ref: { num: 5, gen: 0 }, view: [0, 0, 600, 800], rotate: 90, pageCount: 300, width: 800, height: 600 });
  });

  // Three pages straight under the root, then a node of two pages, then one more page: a later page is
  // found by counting the kids before it, as PDF.js does, and inherits from the nodes on its way.
  const TREE = {
    1: CATALOG,
    2: '<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 9 0 R] /Count 6 /MediaBox [0 0 500 700] >>',
    3: '<< /Type /Page /Parent 2 0 R >>',
    4: '<< /Type /Page /Parent 2 0 R /Rotate 90 >>',
    5: '<< /Type /Page /Parent 2 0 R >>',
    6: '<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 /MediaBox [0 0 900 600] >>',
    7: '<< /Type /Page /Parent 6 0 R >>',
    8: '<< /Type /Page /Parent 6 0 R /MediaBox [0 0 100 200] >>',
    9: '<< /Type /Page /Parent 2 0 R >>',
  };
  it.each([
    [0, 3, [0, 0, 500, 700], 0],
    [1, 4, [0, 0, 500, 700], 90],
    [3, 7, [0, 0, 900, 600], 0],
    [4, 8, [0, 0, 100, 200], 0],
    [5, 9, [0, 0, 500, 700], 0],
  ])('finds page %i of a tree with a node among its pages: object %i', async (pageIndex, num, view, rotate) => {
    expect(await page(TREE, pageIndex)).toMatchObject({ ref: { num, gen: 0 }, view, rotate, pageCount: 6 });
  });

  it.each([
    ['beyond the count', { ...TREE }, 6],
    ['behind a kid that is neither page nor node', { ...TREE, 4: '<< /Type /Font >>' }, 2],
    ['behind a node of no pages', { ...TREE, 6: '<< /Type /Pages /Kids [] /Count 0 >>' }, 5],
    ['in a node whose count is more than its kids', { ...TREE, 6: '<< /Type /Pages /Kids [7 0 R] /Count 2 >>' }, 4],
    ['behind a kid that is missing', { ...TREE, 2: TREE[2].replace('4 0 R', '19 0 R') }, 2],
  ])('leaves a page %s to PDF.js', async (_, objects, pageIndex) => {
    expect(await page(objects, pageIndex)).toBeNull();
  });

  it.each([
    ['its media box', '/MediaBox [0 0 600 800]', [0, 0, 600, 800], 600, 800],
    ['no box at all, as letter paper', '', [0, 0, 612, 792], 612, 792],
    ['a media box given corner to corner backwards', '/MediaBox [600 800 0 0]', [0, 0, 600, 800], 600, 800],
    ['a crop box, within its media box', '/MediaBox [0 0 600 800] /CropBox [10 20 610 700]', [10, 20, 600, 700], 590, 680],
    ['a crop box beside its media box, which is ignored', '/MediaBox [0 0 600 800] /CropBox [700 0 800 100]', [0, 0, 600, 800], 600, 800],
    ['a media box without area, as letter paper', '/MediaBox [0 0 0 800]', [0, 0, 612, 792], 612, 792],
    ['a media box by reference', '/MediaBox 4 0 R', [0, 0, 300, 400], 300, 400],
  ])('shows a page with %s', async (_, boxes, view, width, height) => {
    const page = await firstPage({ 1: CATALOG, 2: PAGES, 3: `<< /Type /Page /Parent 2 0 R ${boxes} >>`, 4: '[0 0 300 400]' });
    expect(page).toMatchObject({ view, width, height });
  });

  it.each([
    ['90', 90],
    ['-90', 270],
    ['450', 90],
    ['45', 0],
    ['/Ninety', 0],
  ])('turns a page of /Rotate %s by %i degrees', async (rotate, turned) => {
    const page = await firstPage({ 1: CATALOG, 2: PAGES, 3: `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 510 720] /Rotate ${rotate} >>` });
    expect(page?.rotate).toBe(turned);
  });

  it.each([
    ['no page tree', { 1: '<< /Type /Catalog >>' }],
    ['a page tree that is one page', { 1: '<< /Type /Catalog /Pages 3 0 R >>', 3: PAGE }],
    ['no /Count', { 1: CATALOG, 2: '<< /Type /Pages /Kids [3 0 R] >>', 3: PAGE }],
    ['a /Count that is not a whole number', { 1: CATALOG, 2: '<< /Type /Pages /Kids [3 0 R] /Count 1.5 >>', 3: PAGE }],
    ['a /Count of none', { 1: CATALOG, 2: '<< /Type /Pages /Kids [3 0 R] /Count 0 >>', 3: PAGE }],
    ['no kids', { 1: CATALOG, 2: '<< /Type /Pages /Kids [] /Count 1 >>' }],
    ['a kid that is no reference', { 1: CATALOG, 2: '<< /Type /Pages /Kids [7] /Count 1 >>' }],
    ['a kid that is missing', { 1: CATALOG, 2: '<< /Type /Pages /Kids [9 0 R] /Count 1 >>' }],
    ['a node of another type', { 1: CATALOG, 2: '<< /Type /Pages /Kids [3 0 R] /Count 1 >>', 3: '<< /Type /Font >>' }],
    ['a page in other units', { 1: CATALOG, 2: PAGES, 3: '<< /Type /Page /MediaBox [0 0 510 720] /UserUnit 2 >>' }],
    ['a tree that loops', { 1: CATALOG, 2: '<< /Type /Pages /Kids [2 0 R] /Count 1 >>' }],
  ])('leaves a book with %s to PDF.js', async (_, objects) => {
    expect(await firstPage(objects)).toBeNull();
  });
});
