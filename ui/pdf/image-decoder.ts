// pdf/image-decoder.ts — an `ImageDecoder` for the PDF.js worker where the web view has none.
//
// PDF.js decodes a baseline RGB or grey JPEG with `ImageDecoder` when one exists, and otherwise in
// JavaScript, several times slower. WebKitGTK has no `ImageDecoder` but decodes JPEGs natively through
// `createImageBitmap`; this class offers exactly the part of the `ImageDecoder` interface that PDF.js
// uses, on top of it. PDF.js keeps CMYK, /ColorTransform 0, /Decode and masked images to itself.
// The walk through a JPEG's header that takes out its colour profile also reads its frame header,
// for thumbnails that decode a page's JPEG themselves (pdf/render-page.ts).

/** What PDF.js passes to `new ImageDecoder(...)`; other members (`preferAnimation`, `transfer`) are ignored. */
export interface ImageDecoderInit {
  data: Uint8Array;
  type: string;
  desiredWidth?: number;
  desiredHeight?: number;
}

const SUPPORTED_TYPES = new Set(['image/jpeg', 'image/bmp']);

export class BitmapImageDecoder {
  readonly #data: Uint8Array;
  readonly #type: string;
  readonly #desiredWidth: number | undefined;
  readonly #desiredHeight: number | undefined;

  static isTypeSupported(type: string): Promise<boolean> {
    return Promise.resolve(SUPPORTED_TYPES.has(type));
  }

  constructor({ data, type, desiredWidth, desiredHeight }: ImageDecoderInit) {
    this.#data = data;
    this.#type = type;
    this.#desiredWidth = desiredWidth;
    this.#desiredHeight = desiredHeight;
  }

  async decode(): Promise<{ image: ImageBitmap }> {
    // WebKit colour-manages a JPEG by its embedded profile; PDF.js paints the samples as they are stored.
    const bytes = this.#type === 'image/jpeg' ? withoutIccProfile(this.#data) : this.#data;
    const options: ImageBitmapOptions = { imageOrientation: 'from-image', premultiplyAlpha: 'none' };
    if (this.#desiredWidth && this.#desiredHeight) {
      options.resizeWidth = this.#desiredWidth;
      options.resizeHeight = this.#desiredHeight;
      options.resizeQuality = 'high';
    }
    const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: this.#type });
    return { image: await createImageBitmap(blob, options) };
  }

  /** Nothing to free: the bitmap belongs to the caller. */
  close(): void {}
}

/** Makes `BitmapImageDecoder` the global `ImageDecoder` unless the platform has a real one. */
export function installImageDecoder(scope: { ImageDecoder?: unknown } = globalThis): void {
  scope.ImageDecoder ??= BitmapImageDecoder;
}

const SOI = 0xd8;
const SOS = 0xda;
const APP2 = 0xe2;
const ICC_PROFILE = [...'ICC_PROFILE\0'].map((c) => c.charCodeAt(0));

/** A marker segment of a JPEG's header: its marker, where it starts (at FF) and where it ends. */
interface Segment {
  marker: number;
  start: number;
  end: number;
}

/** The marker segments before the first scan, or null when the header cannot be walked. */
function headerSegments(jpeg: Uint8Array): Segment[] | null {
  if (jpeg[0] !== 0xff || jpeg[1] !== SOI) return null;
  const segments: Segment[] = [];
  let pos = 2;
  for (;;) {
    while (jpeg[pos] === 0xff && jpeg[pos + 1] === 0xff) pos++; // fill bytes before a marker
    if (pos + 4 > jpeg.length || jpeg[pos] !== 0xff) return null;
    const marker = jpeg[pos + 1];
    if (marker === SOS) return segments;
    const end = pos + 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    if (end > jpeg.length) return null;
    segments.push({ marker, start: pos, end });
    pos = end;
  }
}

/**
 * The JPEG without its APP2 "ICC_PROFILE" segments; the same array when it has none or when its
 * header cannot be walked (the decoder then judges the file as it is). Everything from the first
 * scan on is kept as it is.
 */
export function withoutIccProfile(jpeg: Uint8Array): Uint8Array {
  const profiles = (headerSegments(jpeg) ?? []).filter(
    ({ marker, start }) => marker === APP2 && ICC_PROFILE.every((c, i) => jpeg[start + 4 + i] === c),
  );
  if (profiles.length === 0) return jpeg;
  const out = new Uint8Array(jpeg.length - profiles.reduce((sum, { start, end }) => sum + end - start, 0));
  let keptFrom = 0;
  let at = 0;
  for (const { start, end } of [...profiles, { start: jpeg.length, end: jpeg.length }]) {
    out.set(jpeg.subarray(keptFrom, start), at);
    at += start - keptFrom;
    keptFrom = end;
  }
  return out;
}

/** What a JPEG's frame header says: its size, how many colour components it has, whether it is progressive. */
export interface JpegFrame {
  width: number;
  height: number;
  components: number;
  isProgressive: boolean;
}

// Start-of-frame markers: C0–CF except DHT (C4), JPG (C8) and DAC (CC).
const isStartOfFrame = (marker: number) => marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker);
// Progressive frames: C2, C6, CA, CE.
const isProgressive = (marker: number) => (marker & 0x03) === 0x02;

/** The frame header of a JPEG, or null when its header holds none that can be read. */
export function jpegFrame(jpeg: Uint8Array): JpegFrame | null {
  const frame = headerSegments(jpeg)?.find(({ marker }) => isStartOfFrame(marker));
  if (!frame || frame.end - frame.start < 10) return null;
  const at = frame.start + 5;
  return {
    height: (jpeg[at] << 8) | jpeg[at + 1],
    width: (jpeg[at + 2] << 8) | jpeg[at + 3],
    components: jpeg[at + 4],
    isProgressive: isProgressive(frame.marker),
  };
}

/**
 * Most samples (pixels × components) of a JPEG decoded for a thumbnail: a 300 dpi A4 colour scan
 * holds 26 million. A decode holds a few bytes per sample at most (a progressive JPEG's coefficients
 * take two, a picture decoded whole four per pixel), so it never takes more than a few hundred MiB.
 */
export const MAX_DECODED_SAMPLES = 64 << 20;

/** Whether decoding the JPEG of this frame stays within MAX_DECODED_SAMPLES. */
export const isWithinDecodeBound = ({ width, height, components }: JpegFrame) => width * height * components <= MAX_DECODED_SAMPLES;
