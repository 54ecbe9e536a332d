import { describe, expect, it } from 'vitest';
import { OpenBookCache } from './open-book-cache';
import type { OpenedBook } from './pdfjs';

// A fake PDF layer: every opening waits until the test settles it; closes are recorded.
function fakePdfLayer(capacity = 3) {
  // Every opening in the order started; a path opened twice appears twice.
  const pending: Array<{ path: string; resolve: (book: OpenedBook) => void; reject: (error: unknown) => void }> = [];
  const opened: string[] = [];
  const closed: string[] = [];
  const failReads = new Map<string, (error: unknown) => void>();
  const cache = new OpenBookCache(
    (path) => {
      opened.push(path);
      return new Promise<OpenedBook>((resolve, reject) => pending.push({ path, resolve, reject }));
    },
    async (book) => {
      closed.push(book.path);
    },
    capacity,
  );
  const openingsOf = (path: string) => pending.filter((p) => p.path === path);
  const book = (path: string) => {
    const listeners: Array<(error: unknown) => void> = [];
    failReads.set(path, (error) => listeners.forEach((listener) => listener(error)));
    return {
      path,
      pageCount: 10,
      pageAspect: 0.7,
      isLandscape: false,
      readFailure: { whenFailed: (listener: (error: unknown) => void) => listeners.push(listener) },
    } as unknown as OpenedBook;
  };
  return {
    cache,
    opened,
    closed,
    // Settles the latest opening of the path, or the first one with `first`.
    finish: (path: string) => openingsOf(path).at(-1)!.resolve(book(path)),
    fail: (path: string, first = false) => openingsOf(path).at(first ? 0 : -1)!.reject(new Error(`${path}: not a PDF`)),
    failRead: (path: string) => failReads.get(path)!(new Error('read failed')),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('OpenBookCache', () => {
  it('shares one opening between callers, pending or finished, across pathKey spellings', async () => {
    const pdf = fakePdfLayer();
    const first = pdf.cache.open('C:/Books/A.pdf');
    const second = pdf.cache.open('c:\\books\\a.PDF');
    expect(second).toBe(first);
    pdf.finish('C:/Books/A.pdf');
    const book = await first;
    expect(await pdf.cache.open('C:/Books/A.pdf')).toBe(book);
    expect(pdf.opened).toEqual(['C:/Books/A.pdf']);
  });

  it.each([
    { capacity: 3, order: ['A', 'B', 'C', 'D'], closed: ['A'] },
    { capacity: 3, order: ['A', 'B', 'C', 'A', 'D'], closed: ['B'] },
    { capacity: 3, order: ['A', 'B', 'C', 'D', 'E'], closed: ['A', 'B'] },
    { capacity: 3, order: ['A', 'B', 'C', 'B', 'A', 'D'], closed: ['C'] },
    { capacity: 1, order: ['A', 'A', 'B', 'C'], closed: ['A', 'B'] },
  ])('keeps $capacity book(s) open: $order closes $closed', async ({ capacity, order, closed }) => {
    const pdf = fakePdfLayer(capacity);
    for (const path of order) {
      const started = pdf.opened.length;
      void pdf.cache.open(path);
      if (pdf.opened.length > started) pdf.finish(path);
    }
    await settle();
    expect(pdf.closed).toEqual(closed);
  });

  it('closes an evicted book only once its opening has finished', async () => {
    const pdf = fakePdfLayer();
    for (const path of ['A', 'B', 'C', 'D']) void pdf.cache.open(path);
    await settle();
    expect(pdf.closed).toEqual([]);
    pdf.finish('A');
    await settle();
    expect(pdf.closed).toEqual(['A']);
  });

  it('leaves no entry for a failed opening, so the next open tries again', async () => {
    const pdf = fakePdfLayer();
    const first = pdf.cache.open('A');
    pdf.fail('A');
    await expect(first).rejects.toThrow('A: not a PDF');
    void pdf.cache.open('A');
    expect(pdf.opened).toEqual(['A', 'A']);
    expect(pdf.closed).toEqual([]);
  });

  it('does not let an evicted failure remove a newer opening of the same book', async () => {
    const pdf = fakePdfLayer();
    const stale = pdf.cache.open('A');
    for (const path of ['B', 'C', 'D']) void pdf.cache.open(path);
    const fresh = pdf.cache.open('A');
    expect(fresh).not.toBe(stale);
    pdf.fail('A', true);
    await expect(stale).rejects.toThrow();
    expect(pdf.cache.open('A')).toBe(fresh);
  });

  it('forget closes an open book and ignores unknown paths', async () => {
    const pdf = fakePdfLayer();
    void pdf.cache.open('A');
    pdf.finish('A');
    pdf.cache.forget('B');
    pdf.cache.forget('A');
    await settle();
    expect(pdf.closed).toEqual(['A']);
    void pdf.cache.open('A');
    expect(pdf.opened).toEqual(['A', 'A']);
  });

  it('drops and closes a book whose file failed to read', async () => {
    const pdf = fakePdfLayer();
    void pdf.cache.open('A');
    pdf.finish('A');
    await settle();
    pdf.failRead('A');
    await settle();
    expect(pdf.closed).toEqual(['A']);
    void pdf.cache.open('A');
    expect(pdf.opened).toEqual(['A', 'A']);
  });
});
