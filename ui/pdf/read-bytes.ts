// pdf/read-bytes.ts — reading a book's bytes by range with as few host calls, one after another, as
// can be: from pieces already read where they hold a range, and several ranges issued together,
// neighbours merged into one read no longer than the host answers in one reply.

/** Exactly `length` bytes of the book from `offset`; fails if the host cannot read them. */
export type ReadBytes = (offset: number, length: number) => Promise<Uint8Array>;

/** Bytes of the book already read, from `offset` on. */
export interface Piece {
  offset: number;
  bytes: Uint8Array;
}

/** A range of the book, from `start` up to (not including) `end`. */
export interface Span {
  start: number;
  end: number;
}

/**
 * Bytes read at the end of a book at first: besides the trailer, the whole cross-reference table of
 * a book of a few thousand objects, and often its catalog and page tree root too.
 */
export const END_WINDOW = 65536;
/** Ranges closer than this are read as one. */
export const MERGE_GAP = 4096;
/** The most the host answers in one read (its `read_range` cap). */
export const MAX_READ = 32 << 20;

/** `read`, answered from the pieces where one holds the whole range. */
export function withPieces(read: ReadBytes, pieces: Piece[]): ReadBytes {
  return (offset, length) => {
    const piece = pieces.find((p) => offset >= p.offset && offset + length <= p.offset + p.bytes.length);
    if (!piece) return read(offset, length);
    const at = offset - piece.offset;
    return Promise.resolve(piece.bytes.subarray(at, at + length));
  };
}

/**
 * `read`, with the `spans` read at once, together, and every read within one of them answered from
 * it (once it has come); other reads go to `read` straight away. Each answer is a copy the caller
 * owns: PDF.js hands the bytes it is given to its worker, which would take them from every later
 * reader of the same span.
 */
export function withEarlyReads(read: ReadBytes, spans: Span[]): ReadBytes {
  const early = spans.map((span) => ({ span, bytes: read(span.start, span.end - span.start) }));
  for (const { bytes } of early) bytes.catch(() => {}); // a failed read fails the reads that wait for it
  return async (offset, length) => {
    const hit = early.find(({ span }) => offset >= span.start && offset + length <= span.end);
    if (!hit) return read(offset, length);
    const at = offset - hit.span.start;
    return (await hit.bytes).slice(at, at + length);
  };
}

/** The start and the end of a book `size` bytes long, `headLength` and END_WINDOW bytes: what an opening reads first. */
export function headAndEnd(size: number, headLength: number): Span[] {
  return [
    { start: 0, end: Math.min(size, headLength) },
    { start: Math.max(0, size - END_WINDOW), end: size },
  ];
}

/**
 * The bytes of every span, read together: spans less than `MERGE_GAP` apart in one read, as long as
 * it stays within `MAX_READ`.
 */
export async function readSpans(spans: Span[], read: ReadBytes): Promise<Uint8Array[]> {
  const order = spans.map((_, i) => i).sort((a, b) => spans[a].start - spans[b].start);
  const pieces: Uint8Array[] = new Array(spans.length);
  const reads: Promise<void>[] = [];
  for (let i = 0; i < order.length; ) {
    const first = spans[order[i]].start;
    let end = spans[order[i]].end;
    let j = i + 1;
    while (j < order.length && spans[order[j]].start - end <= MERGE_GAP && Math.max(end, spans[order[j]].end) - first <= MAX_READ) {
      end = Math.max(end, spans[order[j++]].end);
    }
    const members = order.slice(i, j);
    reads.push(
      read(first, end - first).then((bytes) => {
        for (const k of members) pieces[k] = bytes.subarray(spans[k].start - first, spans[k].end - first);
      }),
    );
    i = j;
  }
  await Promise.all(reads);
  return pieces;
}
