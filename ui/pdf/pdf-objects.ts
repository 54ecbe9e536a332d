// pdf/pdf-objects.ts — a book's objects read by range through its classic xref tables, without
// PDF.js: enough to look at one page's dictionary, its content and its images. Books that keep their
// cross-reference in streams, are encrypted or are otherwise beyond pdf-syntax.ts are not opened (null).
//
// What is read must be what PDF.js reads, or a page's picture would be made of other objects than the
// page PDF.js draws. PDF.js rebuilds a table from the file's bytes (where the last "num gen obj" of
// each object wins) when an object it reads while opening the book does not stand where the table
// says; so a table is taken only when those objects stand as listed, and any object found elsewhere
// than listed leaves the whole book to PDF.js.
import {
  isRef,
  parseFileEnd,
  parseObjectStart,
  parseXrefSection,
  startsObject,
  type PdfRef,
  type PdfValue,
  type XrefEntry,
  MAX_OBJECT,
  OBJECT_WINDOW,
  XREF_ENTRY_LENGTH,
} from './pdf-syntax';
import { END_WINDOW, type ReadBytes, withPieces } from './read-bytes';


/** Where a stream's data lies in the file. */
export interface StreamSpan {
  offset: number;
  length: number;
}

export interface PdfObject {
  value: PdfValue;
  /** The data of a stream object; null for any other object. */
  stream: StreamSpan | null;
  /** The stream's data, when it came with the read of its dictionary. */
  data?: Uint8Array;
}

/** Bytes searched for `startxref` at the end of the file. */
const END_PROBE = 1024;
/** Bytes read beyond a section's entries for its trailer. */
const TRAILER_PROBE = 4096;
/** Largest xref section read (about 200,000 objects); a larger book is left to PDF.js. */
const MAX_SECTION = 4 << 20;
/** Most sections followed through /Prev. */
const MAX_SECTIONS = 32;
/** Bytes read to see that an object starts where the table says. */
const HEADER_WINDOW = 64;
/** Most kids of the root page node looked at; a book with more is left to PDF.js. */
const MAX_KIDS = 10000;

export class PdfObjects {
  readonly #read: ReadBytes;
  readonly #size: number;
  readonly #xref: Map<number, XrefEntry | null>;
  /** The newest trailer: the one of the section `startxref` points at. */
  readonly trailer: Map<string, PdfValue>;
  /** The bytes of the last object read: the objects of a page often follow one another. */
  #lastWindow: { offset: number; bytes: Uint8Array } = { offset: 0, bytes: new Uint8Array() };
  /** Cleared when an object was not where the table says: PDF.js's objects may then be others. */
  #isRegular = true;

  private constructor(read: ReadBytes, size: number, xref: Map<number, XrefEntry | null>, trailer: Map<string, PdfValue>) {
    this.#read = read;
    this.#size = size;
    this.#xref = xref;
    this.trailer = trailer;
  }

  /**
   * The objects of a file `size` bytes long, or null when its structure is not one read here: the
   * newest section of each object counts, as for PDF.js. Fails only when a read fails. The end of
   * the file is read first and kept: it holds the trailer, mostly the table, often objects too.
   * Unless `checkEveryPage` is false, the objects PDF.js reads on opening must stand where the table
   * says (one read per page of a flat tree).
   */
  static async open(readFile: ReadBytes, size: number, { checkEveryPage = true } = {}): Promise<PdfObjects | null> {
    const windowStart = Math.max(0, size - END_WINDOW);
    const read = withPieces(readFile, [{ offset: windowStart, bytes: await readFile(windowStart, size - windowStart) }]);
    const probeStart = Math.max(0, size - END_PROBE);
    const end = parseFileEnd(await read(probeStart, size - probeStart));
    if (!end || end.trailer.value.has('Encrypt')) return null;
    const xref = new Map<number, XrefEntry | null>();
    const seen = new Set<number>();
    let at: PdfValue | undefined = end.startXref;
    while (typeof at === 'number') {
      if (seen.has(at) || seen.size === MAX_SECTIONS || at < 0 || at >= size) return null;
      seen.add(at);
      // A section of a table no larger than the file's /Size, and its trailer.
      const objectCount = end.trailer.value.get('Size');
      if (typeof objectCount !== 'number') return null;
      const length = Math.min(size - at, objectCount * XREF_ENTRY_LENGTH + TRAILER_PROBE, MAX_SECTION);
      const section = parseXrefSection(await read(at, length));
      if (!section || section.trailer.has('XRefStm')) return null;
      for (const [num, entry] of section.entries) if (!xref.has(num)) xref.set(num, entry);
      at = section.trailer.get('Prev');
    }
    const objects = new PdfObjects(read, size, xref, end.trailer.value);
    return !checkEveryPage || (await objects.#opensAsListed(end.trailer.value.get('Root'))) ? objects : null;
  }

  /**
   * Whether the objects PDF.js reads on opening stand where the table says: the catalog, the root of
   * the page tree and each of its kids (every page, for a flat tree).
   */
  async #opensAsListed(root: PdfValue | undefined): Promise<boolean> {
    const catalog = isRef(root) ? await this.resolve(root) : null;
    const pagesRef = catalog instanceof Map ? catalog.get('Pages') : undefined;
    const pages = isRef(pagesRef) ? await this.resolve(pagesRef) : null;
    const kids = pages instanceof Map ? await this.resolve(pages.get('Kids')) : null;
    if (!Array.isArray(kids) || kids.length > MAX_KIDS || !kids.every(isRef)) return false;
    const starts = await Promise.all(
      kids.map(async (kid) => {
        const entry = this.#xref.get(kid.num);
        if (!entry || entry.gen !== kid.gen) return true; // PDF.js finds no object there either
        if (entry.offset >= this.#size) return false;
        const length = Math.min(HEADER_WINDOW, this.#size - entry.offset);
        const last = this.#lastWindow;
        const isInLast = entry.offset >= last.offset && entry.offset + length <= last.offset + last.bytes.length;
        return startsObject(isInLast ? last.bytes.subarray(entry.offset - last.offset) : await this.#read(entry.offset, length), kid);
      }),
    );
    return this.#isRegular && starts.every(Boolean);
  }

  /** The object `ref`; null when the table does not hold it in use or it is not there as listed. */
  get(ref: PdfRef): Promise<PdfObject | null> {
    return this.#get(ref, true);
  }

  /** `get`, where a stream is taken only `withStreams`: a stream's /Length cannot be one itself. */
  async #get(ref: PdfRef, withStreams: boolean): Promise<PdfObject | null> {
    const entry = this.#xref.get(ref.num);
    if (!entry || entry.gen !== ref.gen || !this.#isRegular) return null;
    if (entry.offset >= this.#size) {
      this.#isRegular = false;
      return null;
    }
    const room = this.#size - entry.offset;
    let length = Math.min(OBJECT_WINDOW, room);
    const last = this.#lastWindow;
    const isInLast = entry.offset >= last.offset && entry.offset < last.offset + last.bytes.length;
    for (let fromLast = isInLast; ; fromLast = false) {
      const bytes = fromLast ? last.bytes.subarray(entry.offset - last.offset) : await this.#read(entry.offset, length);
      if (!fromLast) this.#lastWindow = { offset: entry.offset, bytes };
      const start = parseObjectStart(bytes, ref);
      if (start) {
        const { value, streamAt } = start;
        if (streamAt === null) return { value, stream: null };
        if (!withStreams) return null;
        const length = value instanceof Map ? value.get('Length') : undefined;
        const lengthObject = isRef(length) ? await this.#get(length, false) : null;
        const streamLength = isRef(length) ? lengthObject?.value : length;
        if (typeof streamLength !== 'number' || streamLength < 0 || streamAt + streamLength > room) return null;
        const stream = { offset: entry.offset + streamAt, length: streamLength };
        const end = streamAt + streamLength;
        return end <= bytes.length ? { value, stream, data: bytes.subarray(streamAt, end) } : { value, stream };
      }
      // The rest of an earlier window may end too soon to tell: the object is read on its own then.
      if (fromLast) continue;
      if (!startsObject(bytes, ref)) {
        this.#isRegular = false;
        return null;
      }
      // Only cut short: again with a longer window, up to as long as a dictionary may be.
      if (length === room || length >= MAX_OBJECT) return null;
      length = Math.min(length * 4, MAX_OBJECT, room);
    }
  }

  /** The value a reference points at, or the value itself; null for a reference to nothing. */
  async resolve(value: PdfValue | undefined): Promise<PdfValue | null> {
    if (value === undefined) return null;
    if (!isRef(value)) return value;
    const object = await this.get(value);
    return object && object.stream === null ? object.value : null;
  }

  /** The raw (still encoded) data of a stream. */
  streamBytes({ offset, length }: StreamSpan): Promise<Uint8Array> {
    return this.#read(offset, length);
  }
}
