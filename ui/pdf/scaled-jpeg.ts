// pdf/scaled-jpeg.ts — JPEG decoding at a half, a quarter or an eighth of the stored size, with
// libjpeg-turbo compiled to WebAssembly. Its scaled inverse DCT never builds the full-size picture, so
// a 2,400-pixel scan shown 300 pixels high costs a fraction of a full decode and a 64th of its memory.
// The module's memory grows with what a decode needs and never shrinks: after a large decode it is
// dropped with its instance, and a JPEG larger than its frame header allows is not decoded at all.
import { isWithinDecodeBound, jpegFrame } from './image-decoder';

/** The part of the TurboJPEG interface the module exports (pointers are offsets into `memory`). */
interface TurboJpegExports {
  memory: WebAssembly.Memory;
  malloc(size: number): number;
  free(pointer: number): void;
  tjInitDecompress(): number;
  tjDecompressHeader3(
    handle: number,
    jpeg: number,
    jpegSize: number,
    width: number,
    height: number,
    subsampling: number,
    colorspace: number,
  ): number;
  tjDecompress2(
    handle: number,
    jpeg: number,
    jpegSize: number,
    pixels: number,
    width: number,
    pitch: number,
    height: number,
    pixelFormat: number,
    flags: number,
  ): number;
  tjDestroy(handle: number): number;
}

const TJPF_RGBA = 7;
const DIVISORS = [8, 4, 2];
/** Memory the module keeps between decodes; a decode that leaves more gets a fresh instance. */
const KEPT_MEMORY = 64 << 20;

/** Pixels as an `ImageData` holds them: RGBA, row after row. */
export interface DecodedPixels {
  width: number;
  height: number;
  rgba: Uint8ClampedArray<ArrayBuffer>;
}

/**
 * The largest of 8, 4 and 2 by which a `width` × `height` image can be divided and still be at least
 * `minWidth` × `minHeight` pixels (sides round up, as libjpeg-turbo's do); 1 when none can.
 */
export function scaleDivisor(width: number, height: number, minWidth: number, minHeight: number): number {
  return DIVISORS.find((divisor) => Math.ceil(width / divisor) >= minWidth && Math.ceil(height / divisor) >= minHeight) ?? 1;
}

class JpegError extends Error {}

// libjpeg reports a fatal error by longjmp; here it unwinds as a JavaScript exception out of the module.
const imports = {
  env: {
    setjmp: () => 0,
    longjmp: () => {
      throw new JpegError('libjpeg-turbo가 JPEG를 읽지 못했습니다');
    },
  },
  wasi_snapshot_preview1: {
    // An empty environment: libjpeg-turbo looks up its tuning variables and finds none.
    environ_sizes_get: () => 0,
    ...Object.fromEntries(
      ['proc_exit', 'environ_get', 'fd_close', 'fd_seek', 'fd_write'].map((name) => [
        name,
        () => {
          throw new JpegError(`libjpeg-turbo가 지원하지 않는 시스템 호출 ${name}을 불렀습니다`);
        },
      ]),
    ),
  },
};

export class ScaledJpegDecoder {
  readonly #module: WebAssembly.Module;
  #exports: TurboJpegExports;

  static async compile(wasm: BufferSource): Promise<ScaledJpegDecoder> {
    const module = await WebAssembly.compile(wasm);
    return new ScaledJpegDecoder(module, await ScaledJpegDecoder.#instantiate(module));
  }

  static async #instantiate(module: WebAssembly.Module): Promise<TurboJpegExports> {
    const instance = await WebAssembly.instantiate(module, imports);
    return instance.exports as unknown as TurboJpegExports;
  }

  private constructor(module: WebAssembly.Module, exports: TurboJpegExports) {
    this.#module = module;
    this.#exports = exports;
  }

  /** Bytes of memory the module holds now. */
  get memoryBytes(): number {
    return this.#exports.memory.buffer.byteLength;
  }

  /**
   * `jpeg` decoded at the smallest scale that is at least `minWidth` × `minHeight` pixels; null when
   * only the full size is that large. Throws when libjpeg-turbo reports an error or a warning (a
   * damaged file), and without decoding when its frame header says it is larger than a decode may
   * be (`isWithinDecodeBound`): the caller then decodes it some other way.
   */
  async decode(jpeg: Uint8Array, minWidth: number, minHeight: number): Promise<DecodedPixels | null> {
    const frame = jpegFrame(jpeg);
    if (!frame) throw new JpegError('JPEG의 프레임 머리글을 읽지 못했습니다');
    if (!isWithinDecodeBound(frame)) {
      throw new JpegError(`${frame.width}×${frame.height} JPEG(${frame.components}성분)는 너무 커서 풀지 않습니다`);
    }
    try {
      return this.#decode(jpeg, minWidth, minHeight);
    } catch (error) {
      // An error unwound the module midway, leaving its heap as it was then: start a fresh instance.
      this.#exports = await ScaledJpegDecoder.#instantiate(this.#module);
      throw error;
    } finally {
      if (this.memoryBytes > KEPT_MEMORY) this.#exports = await ScaledJpegDecoder.#instantiate(this.#module);
    }
  }

  #decode(jpeg: Uint8Array, minWidth: number, minHeight: number): DecodedPixels | null {
    const tj = this.#exports;
    const handle = tj.tjInitDecompress();
    if (handle === 0) throw new JpegError('libjpeg-turbo를 시작하지 못했습니다');
    // Width, height, subsampling and colour space, then the JPEG.
    const header = tj.malloc(16 + jpeg.length);
    const input = header + 16;
    let output = 0;
    try {
      if (header === 0) throw new JpegError(`JPEG ${jpeg.length}바이트를 담을 메모리가 없습니다`);
      new Uint8Array(tj.memory.buffer, input, jpeg.length).set(jpeg);
      if (tj.tjDecompressHeader3(handle, input, jpeg.length, header, header + 4, header + 8, header + 12) !== 0) {
        throw new JpegError('JPEG 머리글을 읽지 못했습니다');
      }
      const [fullWidth, fullHeight] = new Int32Array(tj.memory.buffer, header, 2);
      const divisor = scaleDivisor(fullWidth, fullHeight, minWidth, minHeight);
      if (divisor === 1) return null;
      const width = Math.ceil(fullWidth / divisor);
      const height = Math.ceil(fullHeight / divisor);
      output = tj.malloc(width * height * 4);
      if (output === 0) throw new JpegError(`${width}×${height} 그림을 담을 메모리가 없습니다`);
      if (tj.tjDecompress2(handle, input, jpeg.length, output, width, width * 4, height, TJPF_RGBA, 0) !== 0) {
        throw new JpegError('JPEG를 줄여 풀지 못했습니다');
      }
      const rgba = new Uint8ClampedArray(width * height * 4);
      rgba.set(new Uint8Array(tj.memory.buffer, output, rgba.length));
      return { width, height, rgba };
    } finally {
      tj.free(output);
      tj.free(header);
      tj.tjDestroy(handle);
    }
  }
}
