// Covers of the books on the shelf: pictures of their first pages, made once, stored by the host
// under a key of path, size and modification time, and found again by that key.
import type { FileInfo } from '../bridge';
import { type BookRecord, pathKey } from './library';
import type { BookPatch } from './store';

export type CoverStatus = 'loading' | 'ready' | 'missing' | 'failed';

/** A book's cover as the screen shows it; `url` is the image of a "ready" cover. */
export interface CoverEntry {
  readonly status: CoverStatus;
  readonly url?: string;
}

/** What cover making needs of an open PDF. */
export interface CoverPdf {
  readonly pageCount: number;
  readonly pageAspect: number;
}

/** The host calls and PDF functions covers are found and made with; the app passes the real ones. */
export interface CoverSources<Pdf extends CoverPdf> {
  fileInfo(path: string): Promise<FileInfo>;
  /** The stored JPEG, or no bytes when none is stored under the key. */
  loadCover(key: string): Promise<Uint8Array>;
  saveCover(key: string, jpeg: Uint8Array): Promise<void>;
  openPdf(path: string): Promise<Pdf>;
  renderCoverJpeg(pdf: Pdf): Promise<Uint8Array>;
  closePdf(pdf: Pdf): Promise<void>;
}

/** Turns JPEG bytes into an address an image can show, and lets it go again. */
export interface CoverImages {
  create(jpeg: Uint8Array): string;
  release(url: string): void;
}

/** The part of the library store that covers fill in. */
export interface CoverLibrary {
  find(path: string): BookRecord | undefined;
  update(path: string, patch: BookPatch): void;
}

export interface CoverLog {
  warn(...data: unknown[]): void;
}

/** Object URLs of in-memory JPEG blobs. */
export const objectUrlImages: CoverImages = {
  create: (jpeg) => URL.createObjectURL(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' })),
  release: (url) => URL.revokeObjectURL(url),
};

const LOADING: CoverEntry = { status: 'loading' };
/** A stored cover whose image was let go while its book is far from the window. */
const RELEASED: CoverEntry = { status: 'ready' };
const MISSING: CoverEntry = { status: 'missing' };
const FAILED: CoverEntry = { status: 'failed' };

const utf8 = new TextEncoder();

/**
 * Books whose stored cover is looked up (`file_info`, then `cover_load`) at the same time. The rest
 * wait in the order they were asked for, which is the screen's order: the books in the window first.
 */
export const LOOKUP_LANES = 16;

/** Performance mark of a cover ready to show (stored or made), with the book's path as its detail. */
export const COVER_READY_MARK = 'library-cover-ready';

/**
 * Whether the bytes hold a JPEG from its start marker to its end marker. A stored cover cut short
 * (a crash or a full disk while it was written) fails this and is made again.
 */
export function isWholeJpeg(bytes: Uint8Array): boolean {
  const n = bytes.length;
  return n >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[n - 2] === 0xff && bytes[n - 1] === 0xd9;
}

/** The items `ahead` picks, then the rest, each in the order they were in. */
export function aheadFirst<T>(items: readonly T[], ahead: (item: T) => boolean): T[] {
  return [...items.filter(ahead), ...items.filter((item) => !ahead(item))];
}

/**
 * 64-bit FNV-1a of the text's UTF-8 bytes as 16 lower-case hex digits. The hash is kept in two
 * 32-bit halves: multiplying by the prime 2^40 + 0x1b3 is `h * 0x1b3 + (h << 40)`, and the shift
 * only moves the low half, eight bits up, into the high half.
 */
export function coverKey(text: string): string {
  let high = 0xcbf29ce4;
  let low = 0x84222325;
  for (const byte of utf8.encode(text)) {
    low = (low ^ byte) >>> 0;
    const lowProduct = low * 0x1b3; // < 2^41: exact in a double
    high = (Math.imul(high, 0x1b3) + Math.floor(lowProduct / 0x100000000) + (low << 8)) >>> 0;
    low = lowProduct >>> 0;
  }
  return high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
}

/** The text a book's cover key is made of. */
export function coverKeyText(path: string, info: FileInfo): string {
  return `${path}|${info.size}|${info.modifiedMs}`;
}

/** Thrown into the cover being made when a pause cuts it short. */
const CUT = Symbol('cut');

/** The cover being made: its PDF once open, and a promise that rejects with `CUT` on a pause. */
interface UnderWay<Pdf> {
  pdf?: Pdf;
  readonly cut: Promise<never>;
  readonly cutShort: () => void;
}

function underWay<Pdf>(): UnderWay<Pdf> {
  let cutShort = (): void => {};
  const cut = new Promise<never>((_, reject) => (cutShort = () => reject(CUT)));
  cut.catch(() => {});
  return { cut, cutShort };
}

/**
 * The status of every book's cover. `get` answers at once and works the answer out in the
 * background: a stored cover is loaded, a few books at a time in the order asked; a missing one is
 * rendered from the PDF, one book at a time, and stored for the next run. Every change of an entry
 * is reported through `onChange`. A cover is made only once `giveWay` lets it (the window's frames
 * come first). While paused (the reader shows a book) no cover is made; a pause cuts the cover under
 * way short, which is made again on `resume`. Books the screen brings into the window go ahead of
 * the rest (`prefer`). Once the screen names the books near the window (`keepImagesOf`), only their
 * images are kept; the others' are released and loaded again from the store when they come near.
 */
export class CoverCache<Pdf extends CoverPdf = CoverPdf> {
  readonly #library: CoverLibrary;
  readonly #onChange: (path: string) => void;
  readonly #sources: CoverSources<Pdf>;
  readonly #images: CoverImages;
  readonly #log: CoverLog;
  readonly #entries = new Map<string, CoverEntry>();
  // Paths waiting for a lookup lane, in the order asked; `#nextWaiting` is the first not yet taken.
  #waiting: string[] = [];
  #nextWaiting = 0;
  #lookups = 0;
  // Books whose lookup came back empty, in the order their covers are to be made.
  #toMake: { path: string; key: string }[] = [];
  #making = false;
  #underWay: UnderWay<Pdf> | undefined;
  readonly #giveWay: () => Promise<void>;
  // pathKeys of the books whose images are kept; every book's until the screen names them.
  #near: Set<string> | undefined;
  // pathKey → path of the entries that hold an image.
  readonly #withImage = new Map<string, string>();
  // Set while paused: settles on `resume`.
  #resumed: Promise<void> | undefined;
  #resume = (): void => {};

  constructor(
    library: CoverLibrary,
    onChange: (path: string) => void,
    sources: CoverSources<Pdf>,
    images: CoverImages = objectUrlImages,
    log: CoverLog = console,
    giveWay: () => Promise<void> = () => Promise.resolve(),
  ) {
    this.#giveWay = giveWay;
    this.#library = library;
    this.#onChange = onChange;
    this.#sources = sources;
    this.#images = images;
    this.#log = log;
  }

  get(book: BookRecord): CoverEntry {
    const key = pathKey(book.path);
    const known = this.#entries.get(key);
    if (known !== undefined) return known;
    this.#entries.set(key, LOADING);
    this.#waiting.push(book.path);
    this.#startLookups();
    return LOADING;
  }

  /**
   * Moves these books ahead of every other book still waiting, for the lookup of a stored cover and
   * for making one; among themselves and among the rest, books keep the order they were in.
   */
  prefer(paths: readonly string[]): void {
    const keys = new Set(paths.map(pathKey));
    const preferred = (path: string) => keys.has(pathKey(path));
    this.#waiting = aheadFirst(this.#waiting.slice(this.#nextWaiting), preferred);
    this.#nextWaiting = 0;
    this.#toMake = aheadFirst(this.#toMake, ({ path }) => preferred(path));
  }

  /**
   * Holds back cover making (not the lookups of stored covers) until `resume`. The cover under way
   * stops where it is, so that the PDF worker is free for the book the user opens.
   */
  pause(): void {
    this.#resumed ??= new Promise((resolve) => (this.#resume = resolve));
    this.#underWay?.cutShort();
  }

  resume(): void {
    this.#resume();
    this.#resumed = undefined;
  }

  /** Drops the book's entry and its image; a resolution under way still reports when it ends. */
  forget(path: string): void {
    const key = pathKey(path);
    const entry = this.#entries.get(key);
    this.#entries.delete(key);
    this.#withImage.delete(key);
    if (entry?.url !== undefined) this.#images.release(entry.url);
  }

  /**
   * Keeps the images of these books (those near the window) and releases every other's; a released
   * cover whose book comes near again is loaded again, ahead of the books waiting for a lookup.
   */
  keepImagesOf(paths: readonly string[]): void {
    this.#near = new Set(paths.map(pathKey));
    for (const [key, path] of this.#withImage) {
      if (!this.#near.has(key)) this.#set(path, RELEASED);
    }
    const comeNear = paths.filter((path) => this.#entries.get(pathKey(path)) === RELEASED);
    if (comeNear.length === 0) return;
    for (const path of comeNear) this.#entries.set(pathKey(path), LOADING);
    this.#waiting = [...comeNear, ...this.#waiting.slice(this.#nextWaiting)];
    this.#nextWaiting = 0;
    this.#startLookups();
  }

  #startLookups(): void {
    while (this.#lookups < LOOKUP_LANES && this.#nextWaiting < this.#waiting.length) {
      const path = this.#waiting[this.#nextWaiting];
      this.#nextWaiting += 1;
      // Forgotten while it waited: a later `get` asks again.
      if (this.#entries.get(pathKey(path)) !== LOADING) continue;
      this.#lookups += 1;
      void this.#resolve(path).finally(() => {
        this.#lookups -= 1;
        this.#startLookups();
      });
    }
    if (this.#nextWaiting === this.#waiting.length) {
      this.#waiting = [];
      this.#nextWaiting = 0;
    }
  }

  async #resolve(path: string): Promise<void> {
    let info: FileInfo;
    try {
      info = await this.#sources.fileInfo(path);
    } catch {
      this.#set(path, MISSING);
      return;
    }
    const key = coverKey(coverKeyText(path, info));
    let stored: Uint8Array;
    try {
      stored = await this.#sources.loadCover(key);
    } catch {
      // An unreadable stored cover is made again, as is one that is not a whole JPEG.
      stored = new Uint8Array();
    }
    if (isWholeJpeg(stored)) {
      this.#setImage(path, stored);
      return;
    }
    this.#toMake.push({ path, key });
    void this.#makeCovers();
  }

  /**
   * Makes the covers waiting, one at a time, each once the window lets it, until none is left; a
   * second call while it runs returns.
   */
  async #makeCovers(): Promise<void> {
    if (this.#making) return;
    this.#making = true;
    for (;;) {
      await this.#resumed;
      if (this.#toMake.length === 0) break;
      await this.#giveWay();
      // Paused while it waited, or the books ahead changed: look again.
      const next = this.#resumed === undefined ? this.#toMake.shift() : undefined;
      if (next !== undefined) await this.#generate(next.path, next.key);
    }
    this.#making = false;
  }

  async #generate(path: string, key: string): Promise<void> {
    const making = underWay<Pdf>();
    this.#underWay = making;
    const opening = this.#sources.openPdf(path);
    try {
      making.pdf = await Promise.race([opening, making.cut]);
      const pdf = making.pdf;
      const jpeg = await Promise.race([this.#sources.renderCoverJpeg(pdf), making.cut]);
      this.#setImage(path, jpeg);
      const book = this.#library.find(path);
      if (book !== undefined && (book.pageCount === null || book.pageAspect === null)) {
        this.#library.update(path, { pageCount: pdf.pageCount, pageAspect: pdf.pageAspect });
      }
      try {
        await this.#sources.saveCover(key, jpeg);
      } catch (error) {
        this.#log.warn('표지를 저장하지 못했습니다', error);
      }
    } catch (error) {
      if (error === CUT) {
        // Made again first thing after the pause; an opening still under way is closed when it ends.
        this.#toMake.unshift({ path, key });
        if (making.pdf === undefined) void opening.then((pdf) => this.#sources.closePdf(pdf)).catch(() => {});
      } else {
        this.#log.warn('표지를 그리지 못했습니다', path, error);
        this.#set(path, FAILED);
      }
    } finally {
      this.#underWay = undefined;
      if (making.pdf !== undefined) await this.#sources.closePdf(making.pdf).catch(() => {});
    }
  }

  #setImage(path: string, jpeg: Uint8Array): void {
    const far = this.#near !== undefined && !this.#near.has(pathKey(path));
    this.#set(path, far ? RELEASED : { status: 'ready', url: this.#images.create(jpeg) });
    performance.mark(COVER_READY_MARK, { detail: path });
  }

  #set(path: string, entry: CoverEntry): void {
    const key = pathKey(path);
    // Two resolutions of one book overlap after a forget: the later one replaces the earlier's image.
    const replaced = this.#entries.get(key)?.url;
    if (replaced !== undefined && replaced !== entry.url) this.#images.release(replaced);
    this.#entries.set(key, entry);
    if (entry.url === undefined) this.#withImage.delete(key);
    else this.#withImage.set(key, path);
    this.#onChange(path);
  }
}
