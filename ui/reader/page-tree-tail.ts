// reader/page-tree-tail.ts — a small incremental update served after the end of a large book, so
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
// Only the simple case is taken: one classic xref table, unencrypted, a root /Pages node whose /Kids
// are many /Page objects. Anything else gets no tail and opens as it always did.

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

/** Bytes searched for `startxref` at the end of the file (PDF.js searches as far). */
const END_PROBE = 1024;
/** A longer xref section (about 200,000 objects) is not worth reading before the document opens. */
const MAX_XREF_SECTION = 4 << 20;
/** Largest catalog, page tree root or page object restated. */
const MAX_OBJECT = 64 << 10;
/** Fewer kids than this beyond the initial data, each in its own range, cost too little to bother. */
const MIN_RANGES_SAVED = 4;
/** Reads of page objects closer than this are merged into one. */
const MERGE_GAP = 4096;

/**
 * The update to serve after the file's last byte, or null when the file does not need one or its
 * structure is not the simple one this handles. Fails only when a read fails.
 */
export async function buildPageTreeTail({ size, head, read, rangeChunkSize }: TailInput): Promise<Uint8Array | null> {
  const readAt = (offset: number, length: number) =>
    offset + length <= head.length ? Promise.resolve(head.subarray(offset, offset + length)) : read(offset, length);
  // PDF.js takes offsets from the header on; a file with bytes before it keeps the plain path.
  if (latin1(head.subarray(0, 5)) !== '%PDF-') return null;

  const probeStart = Math.max(0, size - END_PROBE);
  const startXref = findStartXref(await readAt(probeStart, size - probeStart));
  if (startXref === null || startXref >= size || size - startXref > MAX_XREF_SECTION) return null;
  const section = parseXrefSection(await readAt(startXref, size - startXref));
  if (!section) return null;
  const { entries, trailer } = section;
  if (['Prev', 'XRefStm', 'Encrypt'].some((key) => trailer.value.has(key))) return null;

  // Each object ends where the next one (in file order) or the xref section begins.
  const starts = [...new Set([...entries.values()].map((entry) => entry.offset))].sort((a, b) => a - b);
  const extentOf = (ref: PdfRef): Span | null => {
    const entry = entries.get(ref.num);
    if (!entry || entry.gen !== ref.gen) return null;
    const next = starts[upperBound(starts, entry.offset)] ?? startXref;
    const end = Math.min(next, startXref);
    return end > entry.offset && end - entry.offset <= MAX_OBJECT ? { start: entry.offset, end } : null;
  };
  const readObject = async (ref: PdfRef) => {
    const span = extentOf(ref);
    return span && parseIndirectObject(await readAt(span.start, span.end - span.start), ref);
  };

  const root = trailer.value.get('Root');
  const catalog = isRef(root) ? await readObject(root) : null;
  const pagesRef = catalog?.value instanceof Map ? catalog.value.get('Pages') : undefined;
  const pages = isRef(pagesRef) ? await readObject(pagesRef) : null;
  if (!(pages?.value instanceof Map) || !isName(pages.value.get('Type'), 'Pages')) return null;
  const kids = pages.value.get('Kids');
  if (!Array.isArray(kids) || !kids.every(isRef)) return null;
  if (new Set(kids.map((kid) => kid.num)).size !== kids.length) return null;

  const spans = kids.map(extentOf);
  if (!spans.every((span): span is Span => span !== null)) return null;
  const rangesSaved = new Set(spans.filter((s) => s.end > head.length).map((s) => Math.floor(s.start / rangeChunkSize)));
  if (rangesSaved.size < MIN_RANGES_SAVED) return null;

  const pieces = await readSpans(spans, readAt);
  const objects: Uint8Array[] = [];
  for (const [i, kid] of kids.entries()) {
    const object = parseIndirectObject(pieces[i], kid);
    if (!(object?.value instanceof Map) || !isName(object.value.get('Type'), 'Page')) return null;
    objects.push(pieces[i].subarray(0, object.end));
  }
  return writeTail(size, startXref, kids, objects, trailer.raw);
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

interface Span {
  start: number;
  end: number;
}

/** The bytes of every span, read in as few host calls as their nearness allows. */
async function readSpans(spans: Span[], readAt: (offset: number, length: number) => Promise<Uint8Array>): Promise<Uint8Array[]> {
  const order = spans.map((_, i) => i).sort((a, b) => spans[a].start - spans[b].start);
  const pieces: Uint8Array[] = new Array(spans.length);
  const reads: Promise<void>[] = [];
  for (let i = 0; i < order.length; ) {
    const first = spans[order[i]].start;
    let end = spans[order[i]].end;
    let j = i + 1;
    while (j < order.length && spans[order[j]].start - end <= MERGE_GAP) end = Math.max(end, spans[order[j++]].end);
    const members = order.slice(i, j);
    reads.push(
      readAt(first, end - first).then((bytes) => {
        for (const k of members) pieces[k] = bytes.subarray(spans[k].start - first, spans[k].end - first);
      }),
    );
    i = j;
  }
  await Promise.all(reads);
  return pieces;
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

// ---- Reading PDF syntax --------------------------------------------------------------------------

export interface PdfRef {
  num: number;
  gen: number;
}
export interface PdfName {
  name: string;
}
export type PdfValue = number | boolean | null | string | PdfName | PdfRef | PdfValue[] | Map<string, PdfValue>;

interface XrefEntry {
  offset: number;
  gen: number;
}

const isRef = (value: PdfValue | undefined): value is PdfRef =>
  typeof value === 'object' && value !== null && 'num' in value;
const isName = (value: PdfValue | undefined, name: string) =>
  typeof value === 'object' && value !== null && 'name' in value && value.name === name;

/** The offset after the last `startxref` keyword, or null. */
export function findStartXref(end: Uint8Array): number | null {
  const text = latin1(end);
  const at = text.lastIndexOf('startxref');
  if (at < 0) return null;
  const match = /^\s*(\d+)/.exec(text.slice(at + 9));
  return match ? Number(match[1]) : null;
}

/**
 * A classic xref section: the in-use entries by object number, and the trailer dictionary with its raw
 * bytes. Null when the bytes are not such a section (an xref stream, say) or cannot be read.
 */
export function parseXrefSection(bytes: Uint8Array): { entries: Map<number, XrefEntry>; trailer: { value: Map<string, PdfValue>; raw: Uint8Array } } | null {
  try {
    const lexer = new Lexer(bytes);
    if (lexer.keyword() !== 'xref') return null;
    const entries = new Map<number, XrefEntry>();
    for (;;) {
      const word = lexer.peekKeyword();
      if (word === 'trailer') {
        lexer.keyword();
        break;
      }
      const first = lexer.integer();
      const count = lexer.integer();
      for (let i = 0; i < count; i++) {
        const offset = lexer.integer();
        const gen = lexer.integer();
        const kind = lexer.keyword();
        if (kind === 'n') entries.set(first + i, { offset, gen });
        else if (kind !== 'f') return null;
      }
    }
    const start = lexer.skipSpace();
    const value = lexer.value();
    if (!(value instanceof Map)) return null;
    return { entries, trailer: { value, raw: bytes.subarray(start, lexer.pos) } };
  } catch {
    return null;
  }
}

/** The object `ref` at the start of `bytes`, and where its `endobj` ends; null if it is not that. */
export function parseIndirectObject(bytes: Uint8Array, ref: PdfRef): { value: PdfValue; end: number } | null {
  try {
    const lexer = new Lexer(bytes);
    if (lexer.integer() !== ref.num || lexer.integer() !== ref.gen || lexer.keyword() !== 'obj') return null;
    const value = lexer.value();
    return lexer.keyword() === 'endobj' ? { value, end: lexer.pos } : null;
  } catch {
    return null;
  }
}

class PdfSyntaxError extends Error {}

const WHITESPACE = new Set([0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20]);
const DELIMITERS = new Set([...'()<>[]{}/%'].map((c) => c.charCodeAt(0)));
const isRegular = (byte: number | undefined) => byte !== undefined && !WHITESPACE.has(byte) && !DELIMITERS.has(byte);

/** Just enough of PDF's object syntax for dictionaries, arrays and references. */
class Lexer {
  readonly #bytes: Uint8Array;
  pos = 0;

  constructor(bytes: Uint8Array) {
    this.#bytes = bytes;
  }

  /** Skips whitespace and comments; returns the position of the next token. */
  skipSpace(): number {
    const bytes = this.#bytes;
    for (;;) {
      while (WHITESPACE.has(bytes[this.pos])) this.pos++;
      if (bytes[this.pos] !== 0x25) return this.pos; // %
      while (this.pos < bytes.length && bytes[this.pos] !== 0x0a && bytes[this.pos] !== 0x0d) this.pos++;
    }
  }

  #word(): string {
    this.skipSpace();
    const start = this.pos;
    while (isRegular(this.#bytes[this.pos])) this.pos++;
    if (start === this.pos) throw new PdfSyntaxError(`token expected at ${start}`);
    return latin1(this.#bytes.subarray(start, this.pos));
  }

  keyword(): string {
    return this.#word();
  }

  peekKeyword(): string {
    const pos = this.pos;
    const word = this.#word();
    this.pos = pos;
    return word;
  }

  integer(): number {
    const bytes = this.#bytes;
    const start = this.skipSpace();
    let value = 0;
    while (bytes[this.pos] >= 0x30 && bytes[this.pos] <= 0x39) value = value * 10 + bytes[this.pos++] - 0x30;
    if (this.pos === start || isRegular(bytes[this.pos])) throw new PdfSyntaxError(`integer expected at ${start}`);
    return value;
  }

  value(): PdfValue {
    const bytes = this.#bytes;
    const start = this.skipSpace();
    const byte = bytes[start];
    if (byte === 0x2f) {
      this.pos++;
      while (isRegular(bytes[this.pos])) this.pos++;
      return { name: latin1(bytes.subarray(start + 1, this.pos)) };
    }
    if (byte === 0x3c && bytes[start + 1] === 0x3c) return this.#dictionary();
    if (byte === 0x3c) return this.#hexString();
    if (byte === 0x28) return this.#literalString();
    if (byte === 0x5b) return this.#array();
    const word = this.#word();
    if (/^[+-]?(\d+\.?\d*|\.\d+)$/.test(word)) {
      const ref = /^\d+$/.test(word) ? this.#restOfReference(Number(word)) : null;
      return ref ?? Number(word);
    }
    if (word === 'true' || word === 'false') return word === 'true';
    if (word === 'null') return null;
    throw new PdfSyntaxError(`unexpected ${word} at ${start}`);
  }

  /** After an integer: the reference it begins ("num gen R"), or null with nothing consumed. */
  #restOfReference(num: number): PdfRef | null {
    const after = this.pos;
    const gen = this.#optionalWord();
    if (gen !== null && /^\d+$/.test(gen) && this.#optionalWord() === 'R') return { num, gen: Number(gen) };
    this.pos = after;
    return null;
  }

  #optionalWord(): string | null {
    return isRegular(this.#bytes[this.skipSpace()]) ? this.#word() : null;
  }

  #dictionary(): Map<string, PdfValue> {
    this.pos += 2;
    const dict = new Map<string, PdfValue>();
    for (;;) {
      const at = this.skipSpace();
      if (this.#bytes[at] === 0x3e && this.#bytes[at + 1] === 0x3e) {
        this.pos += 2;
        return dict;
      }
      const key = this.value();
      if (typeof key !== 'object' || key === null || !('name' in key)) throw new PdfSyntaxError(`name expected at ${at}`);
      dict.set(key.name, this.value());
    }
  }

  #array(): PdfValue[] {
    this.pos++;
    const items: PdfValue[] = [];
    for (;;) {
      if (this.#bytes[this.skipSpace()] === 0x5d) {
        this.pos++;
        return items;
      }
      items.push(this.value());
    }
  }

  #hexString(): string {
    const end = this.#bytes.indexOf(0x3e, this.pos);
    if (end < 0) throw new PdfSyntaxError('unterminated hex string');
    const text = latin1(this.#bytes.subarray(this.pos + 1, end));
    this.pos = end + 1;
    return text;
  }

  #literalString(): string {
    const bytes = this.#bytes;
    const start = ++this.pos;
    let depth = 1;
    while (this.pos < bytes.length) {
      const byte = bytes[this.pos++];
      if (byte === 0x5c) this.pos++; // backslash: the next byte is escaped
      else if (byte === 0x28) depth++;
      else if (byte === 0x29 && --depth === 0) return latin1(bytes.subarray(start, this.pos - 1));
    }
    throw new PdfSyntaxError('unterminated string');
  }
}

/** Index of the first element greater than `value` in a sorted array. */
function upperBound(sorted: number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (sorted[mid] <= value) low = mid + 1;
    else high = mid;
  }
  return low;
}

function latin1(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192) as unknown as number[]);
  }
  return text;
}

function latin1Bytes(text: string): Uint8Array {
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}
