// pdf/jpeg-worker.ts — decodes the JPEG of a scanned page into a small picture, away from the
// page's main thread and from PDF.js's worker. libjpeg-turbo decodes at the smallest of ½, ¼ and ⅛ of
// the stored size that still covers the picture; the web view's own decoder (which decodes the whole
// image and then scales) takes over when libjpeg-turbo cannot load or the picture needs the full size.
import { withoutIccProfile } from './image-decoder';
import { ScaledJpegDecoder } from './scaled-jpeg';

/**
 * A JPEG to make a `width` × `height` picture of, turned clockwise by `rotate` degrees (0, 90, 180 or
 * 270) as its page is shown: a bitmap, or with `quality` a JPEG of that quality; `wasmUrl` locates
 * libjpeg-turbo.
 */
export interface PictureRequest {
  id: number;
  jpeg: ArrayBuffer;
  width: number;
  height: number;
  rotate: number;
  quality?: number;
  wasmUrl: string;
}

export type PictureReply = { id: number; bitmap: ImageBitmap } | { id: number; jpeg: ArrayBuffer } | { id: number; error: string };

let scaledJpegDecoder: Promise<ScaledJpegDecoder | null> | undefined;

/** Loads libjpeg-turbo on first use; without it, every JPEG is decoded at its full size. */
function loadScaledJpegDecoder(wasmUrl: string): Promise<ScaledJpegDecoder | null> {
  scaledJpegDecoder ??= fetch(wasmUrl)
    .then((response) => {
      if (!response.ok) throw new Error(`${wasmUrl}: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((wasm) => ScaledJpegDecoder.compile(wasm))
    .catch((error: unknown) => {
      console.error('libjpeg-turbo를 불러오지 못해 JPEG를 원래 크기로 풉니다', error);
      return null;
    });
  return scaledJpegDecoder;
}

/** The JPEG decoded at least `width` × `height` (a smaller scale than stored where one will do). */
async function decodeAtLeast(bytes: Uint8Array, width: number, height: number, wasmUrl: string): Promise<CanvasImageSource> {
  const pixels = await (await loadScaledJpegDecoder(wasmUrl))?.decode(bytes, width, height);
  if (pixels) {
    // Drawn from a canvas: createImageBitmap of the pixels took several times as long (WebKitGTK 2.50).
    const decoded = new OffscreenCanvas(pixels.width, pixels.height);
    decoded.getContext('2d')!.putImageData(new ImageData(pixels.rgba, pixels.width, pixels.height), 0, 0);
    return decoded;
  }
  // Stored samples, as PDF.js draws them: the web view would colour-manage by an embedded profile.
  const blob = new Blob([withoutIccProfile(bytes) as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' });
  return createImageBitmap(blob, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high', imageOrientation: 'from-image' });
}

async function drawPicture({ jpeg, width, height, rotate, wasmUrl }: PictureRequest): Promise<OffscreenCanvas> {
  // The image as stored lies across a page turned by a quarter.
  const [imageWidth, imageHeight] = rotate % 180 === 0 ? [width, height] : [height, width];
  const image = await decodeAtLeast(new Uint8Array(jpeg), imageWidth, imageHeight, wasmUrl);
  const picture = new OffscreenCanvas(width, height);
  const context = picture.getContext('2d')!;
  context.imageSmoothingQuality = 'high';
  // Clockwise about the top left corner, then back onto the canvas.
  const [x, y] = { 0: [0, 0], 90: [width, 0], 180: [width, height], 270: [0, height] }[rotate] ?? [0, 0];
  context.translate(x, y);
  context.rotate((rotate * Math.PI) / 180);
  context.drawImage(image, 0, 0, imageWidth, imageHeight);
  if (image instanceof ImageBitmap) image.close();
  return picture;
}

async function makePicture(request: PictureRequest): Promise<PictureReply> {
  const { id, quality } = request;
  const picture = await drawPicture(request);
  if (quality === undefined) return { id, bitmap: picture.transferToImageBitmap() };
  const blob = await picture.convertToBlob({ type: 'image/jpeg', quality });
  return { id, jpeg: await blob.arrayBuffer() };
}

addEventListener('message', (event: MessageEvent<PictureRequest>) => {
  makePicture(event.data).then(
    (reply) => postMessage(reply, { transfer: 'bitmap' in reply ? [reply.bitmap] : 'jpeg' in reply ? [reply.jpeg] : [] }),
    (error: unknown) => postMessage({ id: event.data.id, error: String(error) } satisfies PictureReply),
  );
});
