// pdf/pdf-syntax.ts — just enough of PDF's file structure and object syntax to find a book's page
// tree (page-tree-tail.ts): the file's end, a classic xref table, indirect objects holding
// dictionaries, arrays and references. Anything else is refused (null), never guessed.

export interface PdfRef {
  num: number;
  gen: number;
}
export interface PdfName {
  name: string;
}
export type PdfValue = number | boolean | null | string | PdfName | PdfRef | PdfValue[] | Map<string, PdfValue>;

export interface XrefEntry {
  offset: number;
  gen: number;
}
export interface PdfDictionary {
  value: Map<string, PdfValue>;
  raw: Uint8Array;
}

export const isRef = (value: PdfValue | undefined): value is PdfRef =>
  typeof value === 'object' && value !== null && 'num' in value;
export const isName = (value: PdfValue | undefined, name: string) =>
  typeof value === 'object' && value !== null && 'name' in value && value.name === name;

/**
 * The end of a file: the offset after its last `startxref` and the dictionary after the last
 * `trailer` before it, with the dictionary's raw bytes and where the keyword is. Null without both.
 */
export function parseFileEnd(bytes: Uint8Array): { startXref: number; trailerAt: number; trailer: PdfDictionary } | null {
  const text = latin1(bytes);
  const at = text.lastIndexOf('startxref');
  const match = /^\s*(\d+)/.exec(text.slice(at + 'startxref'.length));
  const trailerAt = text.lastIndexOf('trailer', at);
  if (at < 0 || !match || trailerAt < 0) return null;
  try {
    const lexer = new Lexer(bytes.subarray(0, at));
    lexer.pos = trailerAt + 'trailer'.length;
    const start = lexer.skipSpace();
    const value = lexer.value();
    if (!(value instanceof Map)) return null;
    return { startXref: Number(match[1]), trailerAt, trailer: { value, raw: bytes.subarray(start, lexer.pos) } };
  } catch {
    return null;
  }
}

/** The start of a classic xref table: its first subsection and where that subsection's entries begin. */
export function parseXrefHeader(bytes: Uint8Array): { first: number; count: number; entriesAt: number } | null {
  try {
    const lexer = new Lexer(bytes);
    if (lexer.keyword() !== 'xref') return null;
    const first = lexer.integer();
    const count = lexer.integer();
    return { first, count, entriesAt: lexer.skipSpace() };
  } catch {
    return null;
  }
}

/** An in-use entry of an xref table ("0000012345 00000 n" and its end of line), or null. */
export function parseXrefEntry(bytes: Uint8Array): XrefEntry | null {
  const match = /^(\d{10}) (\d{5}) n(?: \r| \n|\r\n)$/.exec(latin1(bytes));
  return match && { offset: Number(match[1]), gen: Number(match[2]) };
}

/** One xref table entry: ten digits of offset, five of generation, the type, a two-byte end of line. */
export const XREF_ENTRY_LENGTH = 20;
/** Bytes read for an object at first; most page objects fit. */
export const OBJECT_WINDOW = 1024;
/** The most read for one object's dictionary. */
export const MAX_OBJECT = 64 << 10;

/**
 * A classic xref section at the start of `bytes`: every entry of its subsections (null for a free
 * object) and its trailer dictionary. Null if it is not one, `bytes` ends inside it, or it is not
 * regular: an object listed twice, or a subsection starting at 1 with a free entry (which PDF.js
 * renumbers from 0), where PDF.js would take other entries than these.
 */
export function parseXrefSection(bytes: Uint8Array): { entries: Map<number, XrefEntry | null>; trailer: Map<string, PdfValue> } | null {
  const entries = new Map<number, XrefEntry | null>();
  try {
    const lexer = new Lexer(bytes);
    if (lexer.keyword() !== 'xref') return null;
    while (isDigit(bytes[lexer.skipSpace()])) {
      const first = lexer.integer();
      const count = lexer.integer();
      let at = lexer.skipSpace();
      for (let num = first; num < first + count; num++, at += XREF_ENTRY_LENGTH) {
        const entry = /^(\d{10}) (\d{5}) ([nf])(?: \r| \n|\r\n)$/.exec(latin1(bytes.subarray(at, at + XREF_ENTRY_LENGTH)));
        if (!entry || entries.has(num) || (num === 1 && first === 1 && entry[3] === 'f')) return null;
        entries.set(num, entry[3] === 'n' ? { offset: Number(entry[1]), gen: Number(entry[2]) } : null);
      }
      lexer.pos = at;
    }
    if (lexer.keyword() !== 'trailer') return null;
    const trailer = lexer.value();
    return trailer instanceof Map ? { entries, trailer } : null;
  } catch {
    return null;
  }
}

const isDigit = (byte: number | undefined) => byte !== undefined && byte >= 0x30 && byte <= 0x39;

/** Whether `bytes` start with the header of the object `ref` ("num gen obj"). */
export function startsObject(bytes: Uint8Array, ref: PdfRef): boolean {
  try {
    const lexer = new Lexer(bytes);
    return lexer.integer() === ref.num && lexer.integer() === ref.gen && lexer.keyword() === 'obj';
  } catch {
    return false;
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

/**
 * The object `ref` at the start of `bytes`, which may be a stream: its value and, for a stream, where
 * its data begins (after the `stream` keyword and its end of line). Null if it is not that object or
 * `bytes` ends before its data.
 */
export function parseObjectStart(bytes: Uint8Array, ref: PdfRef): { value: PdfValue; streamAt: number | null } | null {
  try {
    const lexer = new Lexer(bytes);
    if (lexer.integer() !== ref.num || lexer.integer() !== ref.gen || lexer.keyword() !== 'obj') return null;
    const value = lexer.value();
    const keyword = lexer.keyword();
    if (keyword === 'endobj') return { value, streamAt: null };
    if (keyword !== 'stream') return null;
    // The keyword ends its line with CR LF or LF (a lone CR, which some writers use, is taken too);
    // where `bytes` end right after it, a CR cannot be told from the start of a CR LF.
    let at = lexer.pos;
    if (bytes[at] === 0x0d) at++;
    if (bytes[at] === 0x0a) at++;
    return at > lexer.pos && at < bytes.length ? { value, streamAt: at } : null;
  } catch {
    return null;
  }
}

/** One operator of a content stream with the operands before it. */
export interface ContentOperation {
  operator: string;
  operands: PdfValue[];
}

/**
 * The operations of a content stream, or null when it holds anything this syntax does not cover
 * (inline images, dictionaries of marked content are refused with the rest).
 */
export function parseContentOperations(bytes: Uint8Array): ContentOperation[] | null {
  const lexer = new Lexer(bytes);
  const operations: ContentOperation[] = [];
  let operands: PdfValue[] = [];
  try {
    while (lexer.skipSpace() < bytes.length) {
      const byte = bytes[lexer.pos];
      if (OPERAND_START.has(byte)) {
        operands.push(lexer.value());
        continue;
      }
      const operator = lexer.keyword();
      if (operator === 'BI') return null;
      operations.push({ operator, operands });
      operands = [];
    }
  } catch {
    return null;
  }
  return operands.length === 0 ? operations : null;
}

const OPERAND_START = new Set([...'/[<(+-.0123456789'].map((c) => c.charCodeAt(0)));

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

export function latin1(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192) as unknown as number[]);
  }
  return text;
}

export function latin1Bytes(text: string): Uint8Array {
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}
