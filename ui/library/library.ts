// The library document: the content of library.json, the rules that turn any stored text into a
// valid document, and the questions screens ask of it (titles, reading order, status texts).
import { errorText } from '../dom';
import { progressFraction } from '../reader/spread';

// All times are wall-clock milliseconds since the Unix epoch.
export interface BookRecord {
  // Absolute path as delivered (dialog, folder scan, drop, operating system). Never changes.
  path: string;
  title: string;
  addedAt: number;
  // null: never opened.
  lastOpenedAt: number | null;
  // Zero-based first page of the spread last shown.
  lastPage: number;
  // null until the book is first opened or its cover first drawn.
  pageCount: number | null;
  // Width ÷ height of the first page, filled in with pageCount.
  pageAspect: number | null;
  isCoverSingle: boolean;
  // Set when the reader first reaches the last spread, and never cleared.
  finishedAt: number | null;
  // Optional members, written only when set; absent means the behaviour of a book without them.
  // Zero-based pages wider than tall, sorted, measured for pageCount pages; absent: not measured yet.
  widePages?: number[];
  // Zero-based pages after which the reader's pairing moves on by one page place, sorted.
  pairingBreaks?: number[];
  // The book reads from right to left; absent: from left to right.
  isRightToLeft?: boolean;
  // The size and modification time of the file whose pages widePages were measured from; absent:
  // measured before these were kept, and taken for any file of pageCount pages.
  measuredFile?: FileVersion;
}

// What tells one version of a book file from another, as the host's file_info gives it.
export interface FileVersion {
  size: number;
  modifiedMs: number;
}

// Orders the shelf can be shown in: reading order (readingOrder below), title, most recently added
// first, most read first.
export const SHELF_ORDERS = ['reading', 'title', 'added', 'progress'] as const;
export type ShelfOrder = (typeof SHELF_ORDERS)[number];

export interface LibraryDocument {
  version: 1;
  // Order of addition; no two records share a pathKey.
  books: BookRecord[];
  lastBookPath: string | null;
  // Optional, written only when chosen and not reading order; absent or unknown: reading order.
  shelfOrder?: ShelfOrder;
}

export function isShelfOrder(value: unknown): value is ShelfOrder {
  return (SHELF_ORDERS as readonly unknown[]).includes(value);
}

// What remove() hands back so that an undo can put the same record back where it was.
export interface RemovedBook {
  book: BookRecord;
  index: number;
}

// The document read from a text, and why the text was not a library when it was not.
export interface ParsedLibrary {
  document: LibraryDocument;
  problem: string | null;
}

export function emptyLibrary(): LibraryDocument {
  return { version: 1, books: [], lastBookPath: null };
}

// Drive-letter and UNC paths compare without regard to case or slash direction; every other path
// is compared exactly.
export function pathKey(path: string): string {
  const isWindowsPath = /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\');
  return isWindowsPath ? path.replaceAll('/', '\\').toLowerCase() : path;
}

export function newBookRecord(path: string, now: number): BookRecord {
  return {
    path,
    title: titleFromPath(path),
    addedAt: now,
    lastOpenedAt: null,
    lastPage: 0,
    pageCount: null,
    pageAspect: null,
    isCoverSingle: true,
    finishedAt: null,
  };
}

type JsonObject = { [key: string]: unknown };

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finiteOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// Sorted unique zero-based page indices, or undefined when the value is not an array of them.
function pageIndices(value: unknown): number[] | undefined {
  if (!Array.isArray(value) || !value.every((page) => Number.isInteger(page) && page >= 0)) return undefined;
  return [...new Set(value as number[])].sort((a, b) => a - b);
}

const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

// A file version from a stored value, or undefined when it is not one.
function fileVersion(value: unknown): FileVersion | undefined {
  if (!isObject(value) || !isCount(value.size) || !isCount(value.modifiedMs)) return undefined;
  return { size: value.size, modifiedMs: value.modifiedMs };
}

// A record built field by field from a stored entry; undefined when the entry has no usable path.
export function normalizeBookRecord(value: unknown): BookRecord | undefined {
  if (!isObject(value) || typeof value.path !== 'string' || value.path === '') return undefined;
  const path = value.path;
  const lastPage = finiteOr(value.lastPage, 0);
  const book: BookRecord = {
    path,
    title: typeof value.title === 'string' && value.title !== '' ? value.title : titleFromPath(path),
    addedAt: finiteOr(value.addedAt, 0),
    lastOpenedAt: finiteOr(value.lastOpenedAt, null),
    lastPage: lastPage >= 0 ? Math.floor(lastPage) : 0,
    pageCount: finiteOr(value.pageCount, null),
    pageAspect: finiteOr(value.pageAspect, null),
    isCoverSingle: typeof value.isCoverSingle === 'boolean' ? value.isCoverSingle : true,
    finishedAt: finiteOr(value.finishedAt, null),
  };
  // The optional members exist only when they were stored and valid.
  const widePages = pageIndices(value.widePages);
  if (widePages !== undefined) book.widePages = widePages;
  const pairingBreaks = pageIndices(value.pairingBreaks);
  if (pairingBreaks !== undefined) book.pairingBreaks = pairingBreaks;
  if (typeof value.isRightToLeft === 'boolean') book.isRightToLeft = value.isRightToLeft;
  const measuredFile = fileVersion(value.measuredFile);
  if (measuredFile !== undefined) book.measuredFile = measuredFile;
  return book;
}

// Reads any text as a library. A text that is not a library at all (not JSON, or not an object
// with a books array) gives the empty document and names the problem; damaged entries inside a
// library are repaired or dropped without being a problem.
export function inspectLibrary(text: string): ParsedLibrary {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (error) {
    return { document: emptyLibrary(), problem: `JSON이 아닙니다: ${errorText(error)}` };
  }
  if (!isObject(root)) return { document: emptyLibrary(), problem: '최상위 값이 객체가 아닙니다' };
  if (!Array.isArray(root.books)) return { document: emptyLibrary(), problem: 'books가 배열이 아닙니다' };

  const books: BookRecord[] = [];
  const keys = new Set<string>();
  for (const entry of root.books) {
    const book = normalizeBookRecord(entry);
    if (book === undefined) continue;
    const key = pathKey(book.path);
    if (keys.has(key)) continue;
    keys.add(key);
    books.push(book);
  }
  const lastBookPath = typeof root.lastBookPath === 'string' ? root.lastBookPath : null;
  const document: LibraryDocument = { version: 1, books, lastBookPath };
  if (isShelfOrder(root.shelfOrder) && root.shelfOrder !== 'reading') document.shelfOrder = root.shelfOrder;
  return { document, problem: null };
}

export function parseLibrary(text: string): LibraryDocument {
  return inspectLibrary(text).document;
}

// The complete text of library.json: compact JSON with every key in its fixed order; an optional
// member that is not set is left out.
export function serializeLibrary(document: LibraryDocument): string {
  return JSON.stringify({
    version: 1,
    books: document.books.map((book) => ({
      path: book.path,
      title: book.title,
      addedAt: book.addedAt,
      lastOpenedAt: book.lastOpenedAt,
      lastPage: book.lastPage,
      pageCount: book.pageCount,
      pageAspect: book.pageAspect,
      isCoverSingle: book.isCoverSingle,
      finishedAt: book.finishedAt,
      widePages: book.widePages,
      pairingBreaks: book.pairingBreaks,
      isRightToLeft: book.isRightToLeft,
      measuredFile: book.measuredFile && { size: book.measuredFile.size, modifiedMs: book.measuredFile.modifiedMs },
    })),
    lastBookPath: document.lastBookPath,
    shelfOrder: document.shelfOrder === 'reading' ? undefined : document.shelfOrder,
  });
}

export function findBook(document: LibraryDocument, path: string): BookRecord | undefined {
  const key = pathKey(path);
  return document.books.find((book) => pathKey(book.path) === key);
}

// The records the paths name, each once in order of first mention; paths not yet in the library
// become new records appended to the document.
export function addBooks(document: LibraryDocument, paths: readonly string[], now: number): BookRecord[] {
  const byKey = new Map<string, BookRecord>();
  for (const book of document.books) {
    const key = pathKey(book.path);
    if (!byKey.has(key)) byKey.set(key, book);
  }
  const named = new Set<BookRecord>();
  for (const path of paths) {
    const key = pathKey(path);
    let book = byKey.get(key);
    if (book === undefined) {
      book = newBookRecord(path, now);
      byKey.set(key, book);
      document.books.push(book);
    }
    named.add(book);
  }
  return [...named];
}

function descending(a: number, b: number): number {
  return a > b ? -1 : a < b ? 1 : 0;
}

// Most recently opened first, then never-opened books newest first; ties keep document order.
export function readingOrder(document: LibraryDocument): BookRecord[] {
  return [...document.books].sort(
    (a, b) => descending(a.lastOpenedAt ?? -1, b.lastOpenedAt ?? -1) || descending(a.addedAt, b.addedAt),
  );
}

// How much of the book was read, from 0 to 1 (1 once finished); null when it was never begun.
export function readProgress(book: BookRecord): number | null {
  if (book.finishedAt !== null) return 1;
  if (book.lastOpenedAt === null) return null;
  return book.pageCount ? progressFraction(book.pageCount, book.lastPage) : 0;
}

// The book for continue-reading: the one last opened if it is still here, else the most recently
// opened one; undefined when no book was ever opened.
export function chooseLastBook(document: LibraryDocument): BookRecord | undefined {
  if (document.lastBookPath) {
    const book = findBook(document, document.lastBookPath);
    if (book !== undefined) return book;
  }
  const [first] = readingOrder(document);
  return first !== undefined && first.lastOpenedAt !== null ? first : undefined;
}

const OCR_SUFFIXES = ['_고급_OCR', '_OCR', ' OCR', '(OCR)'];
// Unicode space separators (Zs), the ASCII controls tab to carriage return, line and paragraph
// separators and the byte order mark.
const WHITE_SPACE_RUN = /[\p{Zs}\t\n\v\f\r\u2028\u2029\ufeff]+/gu;

function endsWithIgnoringCase(text: string, suffix: string): boolean {
  return text.slice(-suffix.length).toLowerCase() === suffix.toLowerCase();
}

// The file name at the end of a path, whichever separator it uses.
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// "My_Book_OCR.pdf" → "My Book": the file name without its extension, a scanner's OCR suffix and
// underscores, with white space tidied; the whole file name when nothing would be left.
export function titleFromPath(path: string): string {
  const fileName = fileNameOf(path);
  let name = endsWithIgnoringCase(fileName, '.pdf') ? fileName.slice(0, -'.pdf'.length) : fileName;
  const suffix = OCR_SUFFIXES.find((s) => s.length < name.length && endsWithIgnoringCase(name, s));
  if (suffix !== undefined) name = name.slice(0, -suffix.length);
  const title = name.replaceAll('_', ' ').replace(WHITE_SPACE_RUN, ' ').replace(/^ | $/g, '');
  return title === '' ? fileName : title;
}

// 100 × progressFraction rounded half up. Computed from integers in one division so that exact
// halves survive: 23 of 40 is 57.5 %, which page / (n − 1) × 100 makes 57.49999….
function progressPercent(pageCount: number, page: number): number {
  const fraction = progressFraction(pageCount, page);
  if (fraction === 0 || fraction === 1) return fraction * 100;
  return Math.floor((200 * page + (pageCount - 1)) / (2 * (pageCount - 1)));
}

export function statusLabel(book: BookRecord, isMissing: boolean): string {
  if (isMissing) return '파일을 찾을 수 없어요';
  if (book.finishedAt !== null) return '완독';
  if (book.pageCount === null) return '새 책';
  if (book.lastOpenedAt === null) return `새 책 · ${book.pageCount}쪽`;
  const page = Math.min(book.lastPage + 1, book.pageCount);
  return `${page} / ${book.pageCount}쪽 · ${progressPercent(book.pageCount, book.lastPage)}%`;
}
