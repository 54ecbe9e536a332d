import { describe, expect, it, vi } from 'vitest';
import type { PdfObjects } from './pdf-objects';
import type { OpenedBook } from './pdfjs';

// The PDF.js adapter cannot load outside the page; the tables only need its exact read.
vi.mock('./pdfjs', () => ({ readExactly: () => Promise.reject(new Error('no read was expected')) }));
const { objectTables } = await import('./object-tables');

describe('objectTables', () => {
  it('answers for a scan opened from its own objects with that table, asking the host nothing', async () => {
    const files = { fileInfo: vi.fn(), readRange: vi.fn() };
    const scanObjects = {} as PdfObjects;
    const book = { path: '/books/scan.pdf', scanObjects } as unknown as OpenedBook;
    const objectsOf = objectTables(files);
    expect(await objectsOf(book)).toBe(scanObjects);
    expect(await objectsOf(book)).toBe(scanObjects);
    expect(files.fileInfo).not.toHaveBeenCalled();
    expect(files.readRange).not.toHaveBeenCalled();
  });
});
