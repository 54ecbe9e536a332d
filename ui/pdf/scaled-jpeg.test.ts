import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { scaleDivisor, ScaledJpegDecoder, type DecodedPixels } from './scaled-jpeg';

const fixture = (name: string) => new Uint8Array(readFileSync(`ui/pdf/fixtures/${name}`));

describe('scaleDivisor', () => {
  it.each([
    // A 1700 × 2400 scan: thumbnails 150, 200 and 300 pixels high, a page 800 pixels high, a large one.
    [1700, 2400, 106, 150, 8],
    [1700, 2400, 141, 200, 8],
    [1700, 2400, 212, 300, 8],
    [1700, 2400, 213, 301, 4],
    [1700, 2400, 566, 800, 2],
    [1700, 2400, 920, 1300, 1],
    // Each side on its own: a wide thumbnail of a tall image needs its width.
    [1700, 2400, 400, 100, 4],
    // Sides round up, as libjpeg-turbo's do: 1701 / 8 gives 213.
    [1701, 2400, 213, 300, 8],
    [100, 100, 100, 100, 1],
  ])('%i × %i for at least %i × %i: %i', (width, height, minWidth, minHeight, divisor) => {
    expect(scaleDivisor(width, height, minWidth, minHeight)).toBe(divisor);
  });
});

describe('ScaledJpegDecoder', () => {
  let decoder: ScaledJpegDecoder;
  beforeAll(async () => {
    const wasm = readFileSync('node_modules/@cwasm/jpeg-turbo/jpeg-turbo.wasm');
    decoder = await ScaledJpegDecoder.compile(wasm);
  });

  /** The colour at the centre of each quadrant of an 80 × 64 fixture decoded at a reduced scale. */
  function quadrantColours({ width, height, rgba }: DecodedPixels): number[][] {
    return [
      [1, 1],
      [3, 1],
      [1, 3],
      [3, 3],
    ].map(([x, y]) => {
      const at = (Math.floor((y * height) / 4) * width + Math.floor((x * width) / 4)) * 4;
      return [...rgba.subarray(at, at + 4)];
    });
  }

  const RGB = [
    [212, 78, 54, 255],
    [48, 133, 111, 255],
    [52, 88, 152, 255],
    [242, 211, 143, 255],
  ];
  const GREY = [105, 113, 85, 213].map((level) => [level, level, level, 255]);

  it.each([
    ['baseline RGB', 'quadrants.jpg', 20, 40, 32, RGB],
    ['progressive RGB', 'quadrants-progressive.jpg', 12, 20, 16, RGB],
    ['grey', 'quadrants-grey.jpg', 4, 10, 8, GREY],
  ])('decodes %s at the smallest scale large enough, in the colours it stores', async (_, name, shownSize, width, height, colours) => {
    const pixels = await decoder.decode(fixture(name), shownSize, shownSize);
    expect(pixels).toMatchObject({ width, height });
    expect(pixels!.rgba.length).toBe(width * height * 4);
    quadrantColours(pixels!).forEach((rgba, i) => rgba.forEach((value, c) => expect(Math.abs(value - colours[i][c])).toBeLessThanOrEqual(4)));
  });

  it('leaves a JPEG it cannot reduce to the caller', async () => {
    await expect(decoder.decode(fixture('quadrants.jpg'), 41, 33)).resolves.toBeNull();
  });

  it('gives back the memory a large decode took', async () => {
    // 6,000 × 6,000 progressive grey: its coefficients alone take 72 MiB of the module's memory.
    await expect(decoder.decode(fixture('grey-6000-progressive.jpg'), 300, 300)).resolves.toMatchObject({ width: 750, height: 750 });
    expect(decoder.memoryBytes).toBeLessThanOrEqual(64 << 20);
  }, 60_000);

  it('refuses a JPEG whose frame is larger than a decode may be, before decoding it', async () => {
    // A small progressive grey JPEG whose frame header says 30,000 × 30,000.
    const jpeg = fixture('grey-16-progressive.jpg');
    const frame = jpeg.findIndex((byte, i) => byte === 0xff && jpeg[i + 1] === 0xc2);
    jpeg.set([0x75, 0x30, 0x75, 0x30], frame + 5);
    const before = process.memoryUsage().rss;
    await expect(decoder.decode(jpeg, 300, 300)).rejects.toThrow('30000×30000');
    expect(process.memoryUsage().rss - before).toBeLessThan(256 << 20);
    expect(decoder.memoryBytes).toBeLessThanOrEqual(64 << 20);
  });

  it.each([
    ['a truncated JPEG', fixture('quadrants.jpg').subarray(0, 300)],
    ['bytes that are no JPEG', new Uint8Array(400).fill(7)],
  ])('fails on %s and decodes the next JPEG as before', async (_, bytes) => {
    await expect(decoder.decode(bytes, 4, 4)).rejects.toThrow();
    await expect(decoder.decode(fixture('quadrants.jpg'), 4, 4)).resolves.toMatchObject({ width: 10, height: 8 });
  });
});
