import { describe, expect, it } from 'vitest';
import { headAndEnd, withEarlyReads } from './read-bytes';
import { openScan } from './scan-opening';
import { PLACE, scan, stream } from './test-pdfs';

/** Opens `bytes` as a scan, its first `headLength` bytes and its end read first, recording every read. */
async function opened(bytes: Uint8Array, headLength: number) {
  const reads: Array<[number, number]> = [];
  const read = async (offset: number, length: number) => {
    reads.push([offset, length]);
    return bytes.slice(offset, offset + length);
  };
  const scanOpening = await openScan(withEarlyReads(read, headAndEnd(bytes.length, headLength)), bytes.length);
  return { scanOpening, reads };
}

describe('openScan', () => {
  it("gives a scan's objects, its page count and first page, and its first page's JPEG", async () => {
    const bytes = scan({ page: '/Rotate 90' });
    const { scanOpening } = await opened(bytes, 0);
    expect(scanOpening?.firstPage).toMatchObject({ ref: { num: 3, gen: 0 }, rotate: 90, pageCount: 1, width: 720, height: 510 });
    expect(scanOpening?.firstImage.components).toBe(3);
  });

  it('reads nothing beyond the start and end read first, when they hold the first page', async () => {
    const bytes = scan();
    const { scanOpening, reads } = await opened(bytes, 100);
    expect(scanOpening).not.toBeNull();
    // The end window of so small a file is all of it.
    expect(reads).toEqual([[0, 100], [0, bytes.length]]);
  });

  it.each([
    ['a first page that draws more than its image', scan({ content: stream('', `${PLACE}BT ET\n`) })],
    ['a first page with an annotation', scan({ page: '/Annots [6 0 R]', extra: { 6: '<< /Subtype /Link >>' } })],
    ['no table read here', Uint8Array.from('%PDF-1.4\nno table\n', (c) => c.charCodeAt(0))],
  ])('leaves a book with %s to PDF.js', async (_, bytes) => {
    expect((await opened(bytes, 0)).scanOpening).toBeNull();
  });
});
