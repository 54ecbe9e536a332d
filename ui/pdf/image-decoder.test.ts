import { afterEach, describe, expect, it, vi } from 'vitest';
import { BitmapImageDecoder, installImageDecoder, jpegFrame, withoutIccProfile } from './image-decoder';

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

/** A marker segment: FF, the marker, a two-byte length that counts itself, the payload. */
function segment(marker: number, payload: number[]): number[] {
  const length = payload.length + 2;
  return [0xff, marker, length >> 8, length & 0xff, ...payload];
}

const SOI = [0xff, 0xd8];
const EOI = [0xff, 0xd9];
const APP0 = segment(0xe0, [...ascii('JFIF\0'), 1, 1, 0, 0, 1, 0, 1, 0, 0]);
const ICC_1 = segment(0xe2, [...ascii('ICC_PROFILE\0'), 1, 2, 0xaa, 0xbb]);
const ICC_2 = segment(0xe2, [...ascii('ICC_PROFILE\0'), 2, 2, 0xcc]);
const MPF = segment(0xe2, [...ascii('MPF\0'), 0x4d, 0x4d]); // also APP2, but no colour profile
const DQT = segment(0xdb, [0, ...new Array<number>(64).fill(1)]);
const SOF0 = segment(0xc0, [8, 0, 16, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]);
const SOF2 = segment(0xc2, [8, 0, 16, 0, 16, 1, 1, 0x11, 0]); // progressive, grey
// Entropy-coded data may hold anything, also what looks like a profile segment.
const SCAN = [...segment(0xda, [1, 1, 0, 0, 63, 0]), 0x12, 0xff, 0x00, ...ICC_2, 0x34];

const jpeg = (...parts: number[][]) => new Uint8Array(parts.flat());

describe('withoutIccProfile', () => {
  it.each([
    ['one profile segment', [SOI, APP0, ICC_1, DQT, SOF0, SCAN, EOI], [SOI, APP0, DQT, SOF0, SCAN, EOI]],
    ['a profile in two chunks', [SOI, ICC_1, APP0, ICC_2, SOF0, SCAN, EOI], [SOI, APP0, SOF0, SCAN, EOI]],
    ['a progressive JPEG', [SOI, ICC_1, SOF2, SCAN, SCAN, EOI], [SOI, SOF2, SCAN, SCAN, EOI]],
    ['fill bytes before the profile', [SOI, APP0, [0xff, 0xff], ICC_1, SOF0, SCAN, EOI], [SOI, APP0, [0xff, 0xff], SOF0, SCAN, EOI]],
    ['other APP2 segments kept', [SOI, MPF, ICC_1, SOF0, SCAN, EOI], [SOI, MPF, SOF0, SCAN, EOI]],
  ])('removes %s', (_, input, expected) => {
    expect([...withoutIccProfile(jpeg(...input))]).toEqual([...jpeg(...expected)]);
  });

  it.each([
    ['no profile', [SOI, APP0, MPF, DQT, SOF0, SCAN, EOI]],
    ['a profile-like run inside the scan data', [SOI, SOF0, SCAN, EOI]],
    ['no start marker', [APP0, ICC_1, SOF0, SCAN, EOI]],
    ['a segment running past the end', [SOI, ICC_1, segment(0xdb, [1, 2, 3]).slice(0, 6)]],
    ['a header that stops before the scan', [SOI, ICC_1, DQT]],
    ['garbage where a marker should be', [SOI, ICC_1, [0x00, 0x11, 0x22, 0x33], SOF0, SCAN, EOI]],
  ])('returns the same bytes for %s', (_, input) => {
    const bytes = jpeg(...input);
    expect(withoutIccProfile(bytes)).toBe(bytes);
  });

  it('reads only the view it is given', () => {
    const whole = jpeg([1, 2, 3], SOI, ICC_1, SOF0, SCAN, EOI, [4, 5]);
    const view = whole.subarray(3, whole.length - 2);
    expect([...withoutIccProfile(view)]).toEqual([...jpeg(SOI, SOF0, SCAN, EOI)]);
  });
});

describe('jpegFrame', () => {
  const DHT = segment(0xc4, [0, ...new Array<number>(16).fill(0)]); // C4, between the frame markers, is no frame
  const SOF0_CMYK = segment(0xc0, [8, 0x09, 0x60, 0x06, 0xa4, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0]);

  it.each([
    ['a baseline RGB JPEG', [SOI, APP0, DQT, DHT, SOF0, SCAN, EOI], { width: 16, height: 16, components: 3, isProgressive: false }],
    ['a progressive grey JPEG', [SOI, ICC_1, SOF2, SCAN, EOI], { width: 16, height: 16, components: 1, isProgressive: true }],
    ['a CMYK scan 1700 × 2400', [SOI, SOF0_CMYK, SCAN, EOI], { width: 1700, height: 2400, components: 4, isProgressive: false }],
    ['no frame before the scan', [SOI, APP0, DQT, SCAN, SOF0, EOI], null],
    ['a frame cut short', [SOI, SOF0.slice(0, 8)], null],
    ['no start marker', [APP0, SOF0, SCAN, EOI], null],
  ])('reads %s', (_, parts, expected) => {
    expect(jpegFrame(jpeg(...parts))).toEqual(expected);
  });
});

describe('BitmapImageDecoder', () => {
  const calls: Array<{ blob: Blob; options: ImageBitmapOptions | undefined }> = [];
  const bitmap = { width: 16, height: 16 } as ImageBitmap;

  function fakeCreateImageBitmap() {
    calls.length = 0;
    vi.stubGlobal('createImageBitmap', async (blob: Blob, options?: ImageBitmapOptions) => {
      calls.push({ blob, options });
      return bitmap;
    });
  }

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ['image/jpeg', true],
    ['image/bmp', true],
    ['image/png', false],
    ['image/gif', false],
  ])('supports %s: %s', async (type, supported) => {
    await expect(BitmapImageDecoder.isTypeSupported(type)).resolves.toBe(supported);
  });

  it('decodes a JPEG without its colour profile, unscaled and as stored', async () => {
    fakeCreateImageBitmap();
    const decoder = new BitmapImageDecoder({ data: jpeg(SOI, ICC_1, SOF0, SCAN, EOI), type: 'image/jpeg' });
    await expect(decoder.decode()).resolves.toEqual({ image: bitmap });
    decoder.close();
    expect(calls).toHaveLength(1);
    const [{ blob, options }] = calls;
    expect(blob.type).toBe('image/jpeg');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([...jpeg(SOI, SOF0, SCAN, EOI)]);
    expect(options).toEqual({ imageOrientation: 'from-image', premultiplyAlpha: 'none' });
  });

  it('scales to the desired size', async () => {
    fakeCreateImageBitmap();
    const data = jpeg(SOI, SOF0, SCAN, EOI);
    await new BitmapImageDecoder({ data, type: 'image/jpeg', desiredWidth: 8, desiredHeight: 6 }).decode();
    expect(calls[0].options).toMatchObject({ resizeWidth: 8, resizeHeight: 6 });
  });

  it('passes a BMP through as it is', async () => {
    fakeCreateImageBitmap();
    // A BMP's bytes may well contain the profile's name; only JPEG headers are rewritten.
    const data = new Uint8Array([0x42, 0x4d, ...jpeg(SOI, ICC_1)]);
    await new BitmapImageDecoder({ data, type: 'image/bmp' }).decode();
    expect(calls[0].blob.type).toBe('image/bmp');
    expect([...new Uint8Array(await calls[0].blob.arrayBuffer())]).toEqual([...data]);
  });

  it('passes a decoding failure on', async () => {
    vi.stubGlobal('createImageBitmap', () => Promise.reject(new DOMException('bad image', 'InvalidStateError')));
    const decoder = new BitmapImageDecoder({ data: jpeg(SOI, SOF0, SCAN, EOI), type: 'image/jpeg' });
    await expect(decoder.decode()).rejects.toThrow('bad image');
  });
});

describe('installImageDecoder', () => {
  it('installs the adapter where there is no ImageDecoder', () => {
    const scope: { ImageDecoder?: unknown } = {};
    installImageDecoder(scope);
    expect(scope.ImageDecoder).toBe(BitmapImageDecoder);
  });

  it('keeps a native ImageDecoder', () => {
    const native = class {};
    const scope: { ImageDecoder?: unknown } = { ImageDecoder: native };
    installImageDecoder(scope);
    expect(scope.ImageDecoder).toBe(native);
  });
});
