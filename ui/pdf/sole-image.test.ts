import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { parseContentOperations, type PdfValue } from './pdf-syntax';
import { findSoleImage, imageOverPage, namesJpegFilter, plainJpegComponents, type PageFacts } from './sole-image';
import { bytesOf, IMAGE, JPEG, latin1, open, pdf, PLACE, scan, type ScanParts, stream, VIEW } from './test-pdfs';

const PAGE: PageFacts = { ref: { num: 3, gen: 0 }, view: VIEW, rotate: 0 };

describe('imageOverPage', () => {
  it.each([
    ['as image-to-PDF tools write it', PLACE, 'Im0'],
    ['without saving the state', '510 0 0 720 0 0 cm /Scan Do', 'Scan'],
    ['placed by two matrices', 'q 1 0 0 1 10 20 cm q 510 0 0 720 -10 -20 cm /Im0 Do Q Q', 'Im0'],
    ['half a point off the edges', 'q 510.5 0 0 719.6 -0.3 0.2 cm /Im0 Do Q', 'Im0'],
  ])('finds the image %s', (_, content, name) => {
    expect(imageOverPage(parseContentOperations(bytesOf(content))!, VIEW)).toBe(name);
  });

  it.each([
    ['with a margin', 'q 490 0 0 700 10 10 cm /Im0 Do Q'],
    ['larger than the page', 'q 530 0 0 740 -10 -10 cm /Im0 Do Q'],
    ['turned a quarter', 'q 0 720 -510 0 510 0 cm /Im0 Do Q'],
    ['upside down', 'q 510 0 0 -720 0 720 cm /Im0 Do Q'],
    ['mirrored', 'q -510 0 0 720 510 0 cm /Im0 Do Q'],
    ["slanted from the page's corner", 'q 510 0 40 720 0 0 cm /Im0 Do Q'],
    ['drawn twice', 'q 510 0 0 720 0 0 cm /Im0 Do /Im1 Do Q'],
    ['under text', 'q 510 0 0 720 0 0 cm /Im0 Do Q BT /F1 12 Tf (OCR) Tj ET'],
    ['under a rectangle', 'q 510 0 0 720 0 0 cm /Im0 Do Q 0 0 10 10 re f'],
    ['clipped', '0 0 100 100 re W n q 510 0 0 720 0 0 cm /Im0 Do Q'],
    ['after a restore with nothing saved', 'Q 510 0 0 720 0 0 cm /Im0 Do'],
    ['not drawn at all', 'q 510 0 0 720 0 0 cm Q'],
  ])('finds none %s', (_, content) => {
    expect(imageOverPage(parseContentOperations(bytesOf(content))!, VIEW)).toBeNull();
  });

  it('places the image over the visible box, wherever the box starts', () => {
    const operations = parseContentOperations(bytesOf('q 500 0 0 700 5 10 cm /Im0 Do Q'))!;
    expect(imageOverPage(operations, [5, 10, 505, 710])).toBe('Im0');
    expect(imageOverPage(operations, VIEW)).toBeNull();
  });
});

describe('plainJpegComponents', () => {
  // A later key replaces an earlier one, as in PDF.js.
  const dictionary = (extra: string) => parseContentOperations(bytesOf(`<< ${IMAGE} ${extra} >> x`))![0].operands[0] as Map<string, PdfValue>;

  it.each([
    ['an RGB JPEG', '', 3],
    ['a grey JPEG', '/ColorSpace /DeviceGray', 1],
    ['a JPEG named in an array', '/Filter [/DCTDecode]', 3],
    ['an image that asks to be smoothed', '/Interpolate true /Intent /Perceptual', 3],
  ])('takes %s', (_, extra, components) => {
    expect(plainJpegComponents(dictionary(extra))).toBe(components);
  });

  it.each([
    ['CMYK', '/ColorSpace /DeviceCMYK'],
    ['an ICC profile', '/ColorSpace [/ICCBased 9 0 R]'],
    ['an indexed colour space', '/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]'],
    ['a soft mask', '/SMask 9 0 R'],
    ['a colour key mask', '/Mask [0 10 0 10 0 10]'],
    ['a stencil mask', '/ImageMask true'],
    ['a /Decode array', '/Decode [1 0 1 0 1 0]'],
    ['decode parameters', '/DecodeParms << /ColorTransform 0 >>'],
    ['two filters', '/Filter [/FlateDecode /DCTDecode]'],
    ['deflated samples', '/Filter /FlateDecode'],
    ['JPEG 2000', '/Filter /JPXDecode'],
    ['16 bits', '/BitsPerComponent 16'],
    ['optional content', '/OC 9 0 R'],
    ['a form', '/Subtype /Form'],
  ])('refuses %s', (_, extra) => {
    expect(plainJpegComponents(dictionary(extra))).toBeNull();
  });
});

describe('findSoleImage', () => {
  it('finds where the JPEG of a scanned page lies, reading little else', async () => {
    // The other pages' images lie between the first page's objects and the table.
    const bytes = scan({ extra: { 6: stream('', 'x'.repeat(100000)) } });
    const { objects, reads } = await open(bytes);
    const image = await findSoleImage(objects!, PAGE);
    expect(image!.components).toBe(3);
    expect(latin1(bytes.subarray(image!.jpeg.offset, image!.jpeg.offset + image!.jpeg.length))).toBe(JPEG);
    // The file's end with its table, and the page, whose read also holds its content and the image's
    // dictionary, as image-to-PDF tools write them one after another; the JPEG is not read.
    expect(reads).toHaveLength(2);
  });

  it.each<[string, ScanParts]>([
    ['content that is deflated', { content: `<< /Filter /FlateDecode /Length 0 >>` }],
    ['contents in an array', { page: '/Contents [4 0 R]' }],
    ['resources by reference', { page: '/Resources 6 0 R', extra: { 6: '<< /XObject 7 0 R >>', 7: '<< /Im0 5 0 R >>' } }],
    ['a length by reference', { image: `<< ${IMAGE} /Length 6 0 R >>\nstream\n${JPEG}\nendstream`, extra: { 6: String(JPEG.length) } }],
    ['an empty list of annotations', { page: '/Annots []' }],
  ])('finds the JPEG of a page with %s', async (_, parts) => {
    const deflated = latin1(deflateSync(bytesOf(PLACE)));
    const content = parts.content?.replace('/Length 0 >>', `/Length ${deflated.length} >>\nstream\n${deflated}\nendstream`);
    const { objects } = await open(scan({ ...parts, content: content ?? stream('', PLACE) }));
    expect(await findSoleImage(objects!, PAGE)).toMatchObject({ components: 3 });
  });

  it.each<[string, ScanParts]>([
    ['annotations', { page: '/Annots [6 0 R]', extra: { 6: '<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>' } }],
    ['two content streams', { page: '/Contents [4 0 R 4 0 R]' }],
    ['text over the image', { content: stream('', `${PLACE}BT /F1 12 Tf (OCR) Tj ET`) }],
    ['an inline image', { content: stream('', 'q 510 0 0 720 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x00 EI Q') }],
    ['a masked JPEG', { image: stream(`${IMAGE} /SMask 6 0 R`, JPEG), extra: { 6: '<< >>' } }],
    ['a CMYK JPEG', { image: stream(IMAGE.replace('DeviceRGB', 'DeviceCMYK'), JPEG) }],
    ['a form instead of an image', { image: stream('/Type /XObject /Subtype /Form /BBox [0 0 1 1]', '0 0 1 1 re f') }],
    ['an image that is missing', { page: '/Resources << /XObject << /Im0 9 0 R >> >>' }],
    ['a content stream in another encoding', { content: stream('/Filter /LZWDecode', PLACE) }],
    ['deflated content that is damaged', { content: stream('/Filter /FlateDecode', 'x\x9cnot deflated') }],
    ['deflated content that inflates beyond any placing of an image', { content: stream('/Filter /FlateDecode', latin1(deflateSync(bytesOf(PLACE.repeat(200))))) }],
  ])('finds none on a page with %s', async (_, parts) => {
    const { objects } = await open(scan(parts));
    expect(await findSoleImage(objects!, PAGE)).toBeNull();
  });

  it.each([90, 180, 270])('finds the JPEG of a page turned by %i degrees, which is turned with it', async (rotate) => {
    const { objects } = await open(scan());
    expect(await findSoleImage(objects!, { ...PAGE, rotate })).toMatchObject({ components: 3 });
  });

  it.each([
    ['a page turned by other than quarters', { ...PAGE, rotate: 45 }],
    ['a page PDF.js found no object for', { ...PAGE, ref: null }],
    ['a reference that is not a page', { ...PAGE, ref: { num: 2, gen: 0 } }],
    ['a reference of another generation', { ...PAGE, ref: { num: 3, gen: 1 } }],
  ])('finds none for %s', async (_, facts) => {
    const { objects } = await open(scan());
    expect(await findSoleImage(objects!, facts)).toBeNull();
  });
});

/**
 * A two-page scan whose page 2's image (object 7) has a second version written after the table's
 * objects, as a later `7 0 obj` that PDF.js takes when it rebuilds the table from the file. `table`
 * writes the table's subsections from each object's offset (of object 7, the first version's).
 */
function scanWithSecondImage(table: (offsets: number[], second: number) => string) {
  const image = (colour: string) => stream(IMAGE, `\xff\xd8 ${colour} \xff\xd9`);
  const page = (contents: number, image: number) =>
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 510 720] /Contents ${contents} 0 R /Resources << /XObject << /Im0 ${image} 0 R >> >> >>`;
  const objects = ['', '<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>', page(4, 5), stream('', PLACE), image('green'), page(4, 7), image('green')];
  let file = '%PDF-1.4\n';
  const offsets = [0];
  for (let num = 1; num < objects.length; num++) {
    offsets[num] = file.length;
    file += `${num} 0 obj\n${objects[num]}\nendobj\n`;
  }
  const second = file.length;
  file += `7 0 obj\n${image('magenta')}\nendobj\n`;
  const at = file.length;
  file += `xref\n${table(offsets, second)}trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n${at}\n%%EOF\n`;
  return bytesOf(file);
}

const entry = (offset: number) => `${String(offset).padStart(10, '0')} 00000 n \n`;
const FREE = '0000000000 65535 f \n';
const regularTable = (offsets: number[]) => `0 8\n${FREE}${offsets.slice(1).map(entry).join('')}`;
const PAGE_2: PageFacts = { ref: { num: 6, gen: 0 }, view: VIEW, rotate: 0 };

describe('PdfObjects', () => {
  it('reads the objects a regular table lists, though the file holds other versions of them', async () => {
    const bytes = scanWithSecondImage(regularTable);
    const { objects } = await open(bytes);
    const image = await findSoleImage(objects!, PAGE_2);
    expect(latin1(bytes.subarray(image!.jpeg.offset, image!.jpeg.offset + image!.jpeg.length))).toContain('green');
  });

  // Where PDF.js would take other objects than the table lists, no page is read: a thumbnail made
  // from the table's objects would show another picture than the reader.
  it.each<[string, (offsets: number[], second: number) => string]>([
    ['lists an object twice in one section (PDF.js keeps the first)', (o, second) => `${regularTable(o)}7 1\n${entry(second)}`],
    ['lists the catalog beside its object (PDF.js rebuilds it)', (o) => regularTable(o.map((offset, num) => (num === 1 ? offset + 1 : offset)))],
    ['lists another page beside its object (PDF.js rebuilds it)', (o) => regularTable(o.map((offset, num) => (num === 3 ? offset + 2 : offset)))],
    ['lists the image beside its object', (o) => regularTable(o.map((offset, num) => (num === 7 ? offset + 3 : offset)))],
    ['lists an object beyond the end of the file', (o) => regularTable(o.map((offset, num) => (num === 4 ? 99999 : offset)))],
    ['starts a subsection at 1 with a free entry (PDF.js numbers it from 0)', (o) => `1 8\n${FREE}${o.slice(1).map(entry).join('')}`],
  ])('leaves every page to PDF.js when the table %s', async (_, table) => {
    const { objects } = await open(scanWithSecondImage(table));
    expect(objects && (await findSoleImage(objects, PAGE_2))).toBeNull();
  });


  it('takes the newest version of an object after an incremental update', async () => {
    const bytes = pdf({ 1: '<< /Type /Catalog /Pages 5 0 R >>', 2: '(old)', 3: '(kept)', 5: '<< /Type /Pages /Kids [] >>' }, { update: { 2: '(new)' } });
    const { objects } = await open(bytes);
    expect(await objects!.resolve({ num: 2, gen: 0 })).toBe('new');
    expect(await objects!.resolve({ num: 3, gen: 0 })).toBe('kept');
    expect(await objects!.resolve({ num: 4, gen: 0 })).toBeNull();
  });

  it('reads a dictionary longer than its first window', async () => {
    const long = `<< /Filler (${'x'.repeat(5000)}) /Last true >>`;
    const { objects } = await open(pdf({ 1: '<< /Type /Catalog /Pages 3 0 R >>', 2: long, 3: '<< /Type /Pages /Kids [] >>' }));
    expect(((await objects!.resolve({ num: 2, gen: 0 })) as Map<string, PdfValue>).get('Last')).toBe(true);
  });

  it.each([
    ['an encrypted book', pdf({ 1: '<< >>' }, { trailer: '/Encrypt 1 0 R' })],
    ['a hybrid book whose table points at a cross-reference stream', pdf({ 1: '<< >>' }, { trailer: '/XRefStm 9' })],
    ['a book whose /Prev points at itself', bytesOf(latin1(pdf({ 1: '<< >>' })).replace('/Root 1 0 R', '/Root 1 0 R /Prev 58'))],
    ['a book whose cross-reference is a stream', bytesOf('%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 2 >>\nstream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n')],
  ])('does not open %s', async (_, bytes) => {
    expect((await open(bytes)).objects).toBeNull();
  });
});

describe('namesJpegFilter', () => {
  it.each([
    ['a scan', scan(), true],
    ['a book without images', pdf({ 1: '<< /Type /Catalog >>', 2: stream('', 'BT /F1 12 Tf (DCTDecode D /DCT) Tj ET') }), false],
    ['the name at the very end', bytesOf('%PDF-1.4 /DCTDecode'), true],
    ['the name cut short at the end', bytesOf('%PDF-1.4 /DCTDecod'), false],
    ['no bytes', new Uint8Array(), false],
  ])('%s: %s', (_, bytes, named) => {
    expect(namesJpegFilter(bytes)).toBe(named);
  });
});
