import { describe, expect, it } from 'vitest';
import { readFirstPage } from './first-page';
import { open, pdf, scan } from './test-pdfs';

const CATALOG = '<< /Type /Catalog /Pages 2 0 R >>';
const PAGES = '<< /Type /Pages /Kids [3 0 R] /Count 1 >>';
const PAGE = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 510 720] >>';

// A book whose object table is not read here at all (its tree fails the opening's checks) is left
// to PDF.js as surely as one whose first page is not found.
async function firstPage(objects: Record<number, string>) {
  const table = (await open(pdf(objects))).objects;
  return table && readFirstPage(table);
}

describe('readFirstPage', () => {
  it("gives a scan's first page as PDF.js sees it", async () => {
    expect(await readFirstPage((await open(scan())).objects!)).toEqual({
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
