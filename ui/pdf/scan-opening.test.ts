import { describe, expect, it } from 'vitest';
import { openScan } from './scan-opening';
import { PLACE, scan, stream } from './test-pdfs';

/** Opens `bytes` as a scan with its first `headLength` bytes at hand, recording the reads beyond them. */
async function opened(bytes: Uint8Array, headLength: number) {
  const reads: Array<[number, number]> = [];
  const read = async (offset: number, length: number) => {
    reads.push([offset, length]);
    return bytes.slice(offset, offset + length);
  };
  const scanOpening = await openScan(read, bytes.length, Promise.resolve(bytes.slice(0, headLength)));
  return { scanOpening, reads };
}

describe('openScan', () => {
  it("gives a scan's objects, its page count and first page, and its first page's JPEG", async () => {
    const bytes = scan({ page: '/Rotate 90' });
    const { scanOpening } = await opened(bytes, 0);
    expect(scanOpening?.firstPage).toMatchObject({ ref: { num: 3, gen: 0 }, rotate: 90, pageCount: 1, width: 720, height: 510 });
    expect(scanOpening?.firstImage.components).toBe(3);
  });

  it.each([
    ['the whole file', 1, 0],
    ['none of it', 0, 1],
  ])('reads nothing the head holds: a head of %s', async (_, share, readCount) => {
    const bytes = scan();
    const { scanOpening, reads } = await opened(bytes, share * bytes.length);
    expect(scanOpening).not.toBeNull();
    // Without a head, the end of the file (here all of it), read first and kept, is the one read.
    expect(reads).toEqual(Array(readCount).fill([0, bytes.length]));
  });

  it.each([
    ['a first page that draws more than its image', scan({ content: stream('', `${PLACE}BT ET\n`) })],
    ['a first page with an annotation', scan({ page: '/Annots [6 0 R]', extra: { 6: '<< /Subtype /Link >>' } })],
    ['no table read here', Uint8Array.from('%PDF-1.4\nno table\n', (c) => c.charCodeAt(0))],
  ])('leaves a book with %s to PDF.js', async (_, bytes) => {
    expect((await opened(bytes, 0)).scanOpening).toBeNull();
  });
});
