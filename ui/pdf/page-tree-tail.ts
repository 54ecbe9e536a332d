// pdf/page-tree-tail.ts — a small incremental update served after the end of a large book, so
// that PDF.js finds every page object of a flat page tree in one place.
//
// Scanners and image-to-PDF tools put every page straight under the root /Pages node, one page object
// beside each page's image, spread through the whole file. Before PDF.js hands out the document it
// reads the first and the last page, and while looking for a page it fetches every kid of the root
// node: one range request per page, which for a scanned book is the whole file. The update built here
// restates each of those page objects, byte for byte under its own number and generation, in a
// classic xref section whose /Prev points at the file's own table. Appended to the file, it is what
// PDF.js reads first, and with the file's last range it has every page dictionary.
//
// Only the simple case is taken: one classic xref table of a single subsection, unencrypted, a root
// /Pages node whose /Kids are many /Page objects. Anything else gets no tail and opens as it always did.

import {
  isName,
  isRef,
  latin1,
  latin1Bytes,
  parseFileEnd,
  parseIndirectObject,
  parseXrefEntry,
  parseXrefHeader,
  startsObject,
  type PdfRef,
  type PdfValue,
  type XrefEntry,
  MAX_OBJECT,
  OBJECT_WINDOW,
  XREF_ENTRY_LENGTH,
} from './pdf-syntax';
import { END_WINDOW, readSpans, withPieces } from './read-bytes';

/** What the builder reads the book through. */
export interface TailInput {
  /** Length of the file in bytes. */
  size: number;
  /** The first bytes of the file, already read; reads inside it cost nothing. */
  head: Uint8Array;
  /** Exactly `length` bytes from `offset`; fails if the host cannot read them. */
  read(offset: number, length: number): Promise<Uint8Array>;
  /** Size of the ranges PDF.js requests; the tail is built only when it saves several of them. */
  rangeChunkSize: number;
}

/** Bytes searched for `startxref` and the trailer at the end of the file. */
const END_PROBE = 1024;

/** Bytes read at the start of the xref table: its keyword and subsection header. */
const XREF_HEADER = 64;
/** Bytes enough to see an object's header ("num gen obj"). */
const HEADER_LOOK = 32;
/** Fewer kids than this beyond the initial data, each in its own range, cost too little to bother. */
const MIN_RANGES_SAVED = 4;
/** A book with more pages than this is left to PDF.js: restating them would take too many reads. */
const MAX_KIDS = 10000;
/** What reading again with longer windows may add to the bytes of a file read once. */
const READ_ALLOWANCE = 1 << 20;

/** Thrown when the reads would come to more than READ_ALLOWANCE beyond what the file holds. */
class ReadsBeyondFile extends Error {}

/**
 * The update to serve after the file's last byte, or null when the file does not need one or its
 * structure is not the simple one this handles. Fails only when a read fails.
 *
 * Only what is needed is read: the last `END_WINDOW` bytes of the file (its trailer and, in most
 * books, its whole table), then where they do not hold them the table's header, the entries of the
 * catalog, the root /Pages node and its kids (entry n of a table with one subsection lies at a fixed
 * place), and those objects, the kids' all together. All reads together never ask for more than the
 * file holds and READ_ALLOWANCE: a page tree that would take more is not what it claims to be.
 */
export async function buildPageTreeTail(input: TailInput): Promise<Uint8Array | null> {
  let unread = input.size + READ_ALLOWANCE;
  const read = (offset: number, length: number) => {
    unread -= length;
    if (unread < 0) throw new ReadsBeyondFile();
    return input.read(offset, length);
  };
  try {
    return await buildTail({ ...input, read });
  } catch (error) {
    if (error instanceof ReadsBeyondFile) return null;
    throw error;
  }
}

async function buildTail({ size, head, read, rangeChunkSize }: TailInput): Promise<Uint8Array | null> {
  // PDF.js takes offsets from the header on; a file with bytes before it keeps the plain path.
  if (latin1(head.subarray(0, 5)) !== '%PDF-') return null;
  const readHead = withPieces(read, [{ offset: 0, bytes: head }]);
  const windowStart = Math.max(0, size - END_WINDOW);
  const readAt = withPieces(readHead, [{ offset: windowStart, bytes: await readHead(windowStart, size - windowStart) }]);

  const probeStart = Math.max(0, size - END_PROBE);
  const end = parseFileEnd(await readAt(probeStart, size - probeStart));
  if (!end) return null;
  const { startXref, trailer } = end;
  const trailerOffset = probeStart + end.trailerAt;
  const objectCount = trailer.value.get('Size');
  if (startXref >= trailerOffset || typeof objectCount !== 'number') return null;
  if (['Prev', 'XRefStm', 'Encrypt'].some((key) => trailer.value.has(key))) return null;
  const header = parseXrefHeader(await readAt(startXref, Math.min(XREF_HEADER, trailerOffset - startXref)));
  if (!header || header.first !== 0 || header.count !== objectCount) return null;
  const entriesAt = startXref + header.entriesAt;
  // The trailer follows the last entry: the table is one subsection of well-formed entries.
  const slack = trailerOffset - (entriesAt + XREF_ENTRY_LENGTH * objectCount);
  if (slack < 0 || slack > 2) return null;

  const readEntries = async (refs: PdfRef[]) => {
    if (!refs.every((ref) => ref.num > 0 && ref.num < objectCount)) return null;
    const spans = refs.map((ref) => ({ start: entriesAt + XREF_ENTRY_LENGTH * ref.num, end: entriesAt + XREF_ENTRY_LENGTH * (ref.num + 1) }));
    const entries = (await readSpans(spans, readAt)).map(parseXrefEntry);
    const valid = entries.every((entry, i) => entry !== null && entry.gen === refs[i].gen && entry.offset < startXref);
    return valid ? (entries as XrefEntry[]) : null;
  };
  const readObjects = async (refs: PdfRef[], entries: XrefEntry[]) => {
    // A first look at each object, from the head alone when it starts there.
    const windows = entries.map(({ offset }) => {
      const end = Math.min(offset + OBJECT_WINDOW, startXref);
      return { start: offset, end: offset < head.length ? Math.min(end, head.length) : end };
    });
    const pieces = await readSpans(windows, readAt);
    // An object that does not start where its entry says: the table is not what it claims. (A look
    // cut short by the end of the head may be too short to tell.)
    if (!refs.every((ref, i) => pieces[i].length < HEADER_LOOK || startsObject(pieces[i], ref))) return null;
    return Promise.all(
      refs.map(async (ref, i) => {
        const { offset } = entries[i];
        let bytes = pieces[i];
        let object = parseIndirectObject(bytes, ref);
        // Perhaps only cut short: again with a longer window, up to as long as an object may be.
        while (!object && offset + bytes.length < startXref && bytes.length < MAX_OBJECT) {
          bytes = await readAt(offset, Math.min(Math.max(bytes.length, OBJECT_WINDOW) * 4, MAX_OBJECT, startXref - offset));
          object = parseIndirectObject(bytes, ref);
        }
        return object && { value: object.value, bytes: bytes.subarray(0, object.end) };
      }),
    );
  };
  const readObject = async (ref: PdfValue | undefined) => {
    if (!isRef(ref)) return null;
    const entries = await readEntries([ref]);
    return entries && (await readObjects([ref], entries))?.[0];
  };

  const catalog = await readObject(trailer.value.get('Root'));
  const pages = catalog?.value instanceof Map ? await readObject(catalog.value.get('Pages')) : null;
  if (!(pages?.value instanceof Map) || !isName(pages.value.get('Type'), 'Pages')) return null;
  const kids = pages.value.get('Kids');
  if (!Array.isArray(kids) || !kids.every(isRef)) return null;
  if (kids.length < MIN_RANGES_SAVED || kids.length > MAX_KIDS) return null;
  if (new Set(kids.map((kid) => kid.num)).size !== kids.length) return null;

  const entries = await readEntries(kids);
  if (!entries) return null;
  const ranges = new Set(entries.filter((e) => e.offset >= head.length).map((e) => Math.floor(e.offset / rangeChunkSize)));
  if (ranges.size < MIN_RANGES_SAVED) return null;
  const objects = await readObjects(kids, entries);
  if (!objects?.every((object) => object?.value instanceof Map && isName(object.value.get('Type'), 'Page'))) return null;
  return writeTail(size, startXref, kids, objects.map((object) => object!.bytes), trailer.raw);
}

/**
 * Bytes [begin, end) of the file followed by its tail: what lies in the file from `read`, the rest
 * from the tail, so that the host is never asked for bytes beyond the file's end.
 */
export async function readWithTail(
  read: (offset: number, length: number) => Promise<Uint8Array>,
  size: number,
  tail: Uint8Array,
  begin: number,
  end: number,
): Promise<Uint8Array> {
  if (begin >= size) return tail.slice(begin - size, end - size);
  const fromFile = await read(begin, Math.min(end, size) - begin);
  if (end <= size) return fromFile;
  const bytes = new Uint8Array(end - begin);
  bytes.set(fromFile);
  bytes.set(tail.subarray(0, end - size), fromFile.length);
  return bytes;
}

/** The update: the page objects, an xref section for them, and the old trailer with /Prev added. */
function writeTail(size: number, startXref: number, kids: PdfRef[], objects: Uint8Array[], trailer: Uint8Array): Uint8Array {
  const encoder = new TextEncoder();
  // The file may end inside a comment line ("%%EOF" without a newline), so the tail starts a line.
  const parts: Uint8Array[] = [encoder.encode('\n')];
  let length = 1;
  const offsets = new Map<number, PdfRef & { offset: number }>();
  for (const [i, object] of objects.entries()) {
    offsets.set(kids[i].num, { ...kids[i], offset: size + length });
    parts.push(object, encoder.encode('\n'));
    length += object.length + 1;
  }
  const xrefOffset = size + length;
  let xref = 'xref\n';
  const sorted = [...offsets.values()].sort((a, b) => a.num - b.num);
  for (let i = 0; i < sorted.length; ) {
    let j = i + 1;
    while (j < sorted.length && sorted[j].num === sorted[j - 1].num + 1) j++;
    xref += `${sorted[i].num} ${j - i}\n`;
    for (const { offset, gen } of sorted.slice(i, j)) {
      xref += `${String(offset).padStart(10, '0')} ${String(gen).padStart(5, '0')} n \n`;
    }
    i = j;
  }
  const trailerText = latin1(trailer);
  const close = trailerText.lastIndexOf('>>');
  xref += `trailer\n${trailerText.slice(0, close)}/Prev ${startXref}\n>>\nstartxref\n${xrefOffset}\n%%EOF\n`;
  parts.push(latin1Bytes(xref));
  const tail = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    tail.set(part, at);
    at += part.length;
  }
  return tail;
}
