// reader/image-decoder.ts — an `ImageDecoder` for the PDF.js worker where the web view has none.
//
// PDF.js decodes a baseline RGB or grey JPEG with `ImageDecoder` when one exists, and otherwise in
// JavaScript, several times slower. WebKitGTK has no `ImageDecoder` but decodes JPEGs natively through
// `createImageBitmap`; this class offers exactly the part of the `ImageDecoder` interface that PDF.js
// uses, on top of it. PDF.js keeps CMYK, /ColorTransform 0, /Decode and masked images to itself.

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

/**
 * The JPEG without its APP2 "ICC_PROFILE" segments; the same array when it has none or when its
 * header cannot be walked (the decoder then judges the file as it is). Everything from the first
 * scan on is kept as it is.
 */
export function withoutIccProfile(jpeg: Uint8Array): Uint8Array {
  if (jpeg[0] !== 0xff || jpeg[1] !== SOI) return jpeg;
  const kept: Uint8Array[] = [];
  let keptFrom = 0;
  let pos = 2;
  for (;;) {
    while (jpeg[pos] === 0xff && jpeg[pos + 1] === 0xff) pos++; // fill bytes before a marker
    if (pos + 4 > jpeg.length || jpeg[pos] !== 0xff) return jpeg;
    const marker = jpeg[pos + 1];
    if (marker === SOS) break;
    const end = pos + 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    if (end > jpeg.length) return jpeg;
    if (marker === APP2 && ICC_PROFILE.every((c, i) => jpeg[pos + 4 + i] === c)) {
      kept.push(jpeg.subarray(keptFrom, pos));
      keptFrom = end;
    }
    pos = end;
  }
  if (kept.length === 0) return jpeg;
  kept.push(jpeg.subarray(keptFrom));
  const out = new Uint8Array(kept.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of kept) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
