// pdf/jpeg-pictures.ts — pictures of a page's JPEG made in a worker of its own (pdf/jpeg-worker.ts),
// started on first use, so that neither PDF.js's worker, which draws the pages being read, nor the
// page's main thread does any of it.
import workerUrl from './jpeg-worker?worker&url';
import type { PictureReply, PictureRequest } from './jpeg-worker';

/** Where the UI serves libjpeg-turbo (copied there at build time). */
const JPEG_TURBO_PATH = '/jpeg-turbo/jpeg-turbo.wasm';

type Picture = Exclude<PictureReply, { error: string }>;

export class JpegPictures {
  #worker: Worker | null = null;
  #failure: string | null = null;
  #nextId = 0;
  readonly #pending = new Map<number, { resolve: (picture: Picture) => void; reject: (error: Error) => void }>();

  /**
   * A `width` × `height` bitmap of the JPEG turned clockwise by `rotate` degrees; the caller owns it.
   * The JPEG's buffer is handed over.
   */
  async bitmap(jpeg: Uint8Array, width: number, height: number, rotate: number): Promise<ImageBitmap> {
    const picture = await this.#make(jpeg, { width, height, rotate });
    if (!('bitmap' in picture)) throw new Error('JPEG 작업자가 그림 대신 다른 것을 보냈습니다');
    return picture.bitmap;
  }

  /** The same picture as a JPEG of `quality` (0–1). */
  async jpeg(jpeg: Uint8Array, width: number, height: number, rotate: number, quality: number): Promise<Uint8Array> {
    const picture = await this.#make(jpeg, { width, height, rotate, quality });
    if (!('jpeg' in picture)) throw new Error('JPEG 작업자가 JPEG 대신 다른 것을 보냈습니다');
    return new Uint8Array(picture.jpeg);
  }

  #make(jpeg: Uint8Array, size: Pick<PictureRequest, 'width' | 'height' | 'rotate' | 'quality'>): Promise<Picture> {
    const worker = this.#start();
    if (this.#failure !== null) return Promise.reject(new Error(this.#failure));
    const id = this.#nextId++;
    const whole = jpeg.byteOffset === 0 && jpeg.byteLength === jpeg.buffer.byteLength;
    const buffer = (whole ? jpeg.buffer : jpeg.slice().buffer) as ArrayBuffer;
    const wasmUrl = new URL(JPEG_TURBO_PATH, location.href).href;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      worker.postMessage({ id, jpeg: buffer, ...size, wasmUrl } satisfies PictureRequest, [buffer]);
    });
  }

  #start(): Worker {
    if (this.#worker) return this.#worker;
    const worker = new Worker(workerUrl, { type: 'module' });
    worker.addEventListener('message', ({ data }: MessageEvent<PictureReply>) => {
      const pending = this.#pending.get(data.id);
      this.#pending.delete(data.id);
      if ('error' in data) pending?.reject(new Error(data.error));
      else pending?.resolve(data);
    });
    // The worker did not load or broke down: every JPEG, now and later, goes to PDF.js instead.
    worker.addEventListener('error', (event) => {
      this.#failure = `JPEG 작업자를 시작하지 못했습니다: ${event.message}`;
      for (const { reject } of this.#pending.values()) reject(new Error(this.#failure));
      this.#pending.clear();
    });
    this.#worker = worker;
    return worker;
  }
}
