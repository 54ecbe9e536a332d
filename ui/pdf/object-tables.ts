// pdf/object-tables.ts — each open book's table of objects (pdf/pdf-objects.ts), read once from the
// host the first time it is asked for and kept while the book is, shared by all who ask.
import { PdfObjects } from './pdf-objects';
import { type BookFiles, type OpenedBook, readExactly } from './pdfjs';

/** The book's objects; null for a book whose structure is not read here or whose table failed to read. */
export type ObjectsOf = (book: OpenedBook) => Promise<PdfObjects | null>;

// One table per open book, whoever asks (the page pictures, the page text): it is read once, and
// not at all for a book opened from its own objects.
const tables = new WeakMap<OpenedBook, Promise<PdfObjects | null>>();

export function objectTables(files: BookFiles): ObjectsOf {
  return (book) => {
    // A scan read by ranges was opened from its table: that one is the book's.
    if (book.scanObjects) return Promise.resolve(book.scanObjects);
    let table = tables.get(book);
    if (!table) {
      const read = (offset: number, length: number) => readExactly(files, book.path, offset, length);
      table = files.fileInfo(book.path).then(({ size }) => PdfObjects.open(read, size));
      table.catch(() => {}); // a failed read leaves every page of the book to PDF.js
      tables.set(book, table);
    }
    return table;
  };
}
