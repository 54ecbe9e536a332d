import { describe, expect, it } from 'vitest';
import { END_WINDOW, headAndEnd, MAX_READ, MERGE_GAP, readSpans, withEarlyReads, withPieces, type Span } from './read-bytes';

/** A file whose byte at n is n mod 251, read with every host read recorded. */
function file(size: number) {
  const reads: Array<[offset: number, length: number]> = [];
  const byteAt = (n: number) => n % 251;
  const read = async (offset: number, length: number) => {
    if (offset < 0 || length < 0 || offset + length > size) throw new Error(`${offset}+${length} outside the file`);
    reads.push([offset, length]);
    return Uint8Array.from({ length }, (_, i) => byteAt(offset + i));
  };
  const expected = ({ start, end }: Span) => Array.from({ length: end - start }, (_, i) => byteAt(start + i));
  return { read, reads, expected };
}

describe('readSpans', () => {
  it.each<[string, Span[], Array<[number, number]>]>([
    ['far apart: one read each', [{ start: 0, end: 10 }, { start: 100000, end: 100010 }], [[0, 10], [100000, 10]]],
    ['within the gap: one read', [{ start: 0, end: 10 }, { start: 10 + MERGE_GAP, end: 20 + MERGE_GAP }], [[0, 20 + MERGE_GAP]]],
    ['overlapping, given out of order', [{ start: 500, end: 700 }, { start: 0, end: 600 }], [[0, 700]]],
  ])('spans %s', async (_, spans, reads) => {
    const book = file(200000);
    const pieces = await readSpans(spans, book.read);
    expect(book.reads).toEqual(reads);
    spans.forEach((span, i) => expect(Array.from(pieces[i])).toEqual(book.expected(span)));
  });

  it('splits a run of neighbours where it would grow longer than the host answers at once', async () => {
    const reads: Array<[number, number]> = [];
    const spans = Array.from({ length: 5 }, (_, i) => ({ start: i * (MAX_READ / 2), end: (i + 1) * (MAX_READ / 2) }));
    const pieces = await readSpans(spans, async (offset, length) => {
      reads.push([offset, length]);
      return new Uint8Array(length);
    });
    expect(reads).toEqual([[0, MAX_READ], [MAX_READ, MAX_READ], [2 * MAX_READ, MAX_READ / 2]]);
    expect(pieces.map((piece) => piece.length)).toEqual(spans.map(() => MAX_READ / 2));
  });

  it('issues its reads together', async () => {
    const started: number[] = [];
    void readSpans([{ start: 0, end: 1 }, { start: 1 << 20, end: (1 << 20) + 1 }], (offset) => {
      started.push(offset);
      return new Promise(() => {});
    });
    await Promise.resolve();
    expect(started).toEqual([0, 1 << 20]);
  });
});

describe('withPieces', () => {
  it('answers from a piece that holds the whole range, and asks the host for any other', async () => {
    const book = file(1000);
    const read = withPieces(book.read, [{ offset: 100, bytes: Uint8Array.from({ length: 50 }, (_, i) => (100 + i) % 251) }]);
    expect(Array.from(await read(110, 5))).toEqual(book.expected({ start: 110, end: 115 }));
    expect(Array.from(await read(140, 20))).toEqual(book.expected({ start: 140, end: 160 }));
    expect(book.reads).toEqual([[140, 20]]);
  });
});

describe('withEarlyReads', () => {
  it('reads its spans at once, answers what lies within one from it, and asks the host for the rest', async () => {
    const book = file(200000);
    const read = withEarlyReads(book.read, headAndEnd(200000, 1000));
    expect(book.reads).toEqual([[0, 1000], [200000 - END_WINDOW, END_WINDOW]]);
    expect(Array.from(await read(10, 20))).toEqual(book.expected({ start: 10, end: 30 }));
    expect(Array.from(await read(199990, 10))).toEqual(book.expected({ start: 199990, end: 200000 }));
    expect(Array.from(await read(990, 20))).toEqual(book.expected({ start: 990, end: 1010 }));
    expect(book.reads.slice(2)).toEqual([[990, 20]]);
  });

  it('answers each read with bytes of its own: bytes handed to a worker leave later reads whole', async () => {
    const book = file(200000);
    const read = withEarlyReads(book.read, headAndEnd(200000, 1000));
    const given = await read(0, 1000);
    structuredClone(given.buffer, { transfer: [given.buffer] });
    expect(Array.from(await read(10, 20))).toEqual(book.expected({ start: 10, end: 30 }));
  });

  it('fails a read within a span whose read failed, without an unhandled rejection before it is asked', async () => {
    const read = withEarlyReads(async () => Promise.reject(new Error('gone')), headAndEnd(100, 10));
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(read(0, 5)).rejects.toThrow('gone');
  });
});
