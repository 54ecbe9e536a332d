import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { buildPageTreeTail, readWithTail, type TailInput } from './page-tree-tail';
import { END_WINDOW } from './read-bytes';

const text = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);
const bytesOf = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));

interface BookOptions {
  pages?: number;
  /** Filler after each page's image, so that page objects land in different ranges. */
  gap?: number;
  /** Extra entries of the trailer, e.g. "/Encrypt 99 0 R". */
  trailerExtra?: string;
  /** Replaces the root kids array (default: every page object). */
  kids?: (pageRefs: string[]) => string;
  /** Replaces one page object's dictionary. */
  pageDict?: (index: number, dict: string) => string;
  /** Writes the cross-reference as a stream instead of a table. */
  xrefStream?: boolean;
  /** Drops the newline after the final %%EOF. */
  noFinalNewline?: boolean;
  /** Splits the table into two subsections. */
  twoSubsections?: boolean;
  /** Ends table entries with a single byte, as some broken writers do. */
  shortEntries?: boolean;
  /** Comment bytes between the trailer and startxref. */
  trailerGap?: number;
}

/**
 * A small image-to-PDF style book: catalog, info, root /Pages with every page as a direct kid, and per
 * page a page object, a content stream and filler standing in for the image.
 */
function makeBook(options: BookOptions = {}): Uint8Array {
  const { pages = 6, gap = 300, trailerExtra = '', xrefStream = false } = options;
  const objects: string[] = [];
  const pageRefs = Array.from({ length: pages }, (_, i) => `${4 + 2 * i} 0 R`);
  objects[1] = '<< /Title (A book \\(scanned\\) ) /Producer <FEFF0041> >>';
  objects[2] = '<< /Type /Catalog /Pages 3 0 R >>';
  objects[3] = `<< /Type /Pages /Count ${pages} /Kids ${options.kids?.(pageRefs) ?? `[ ${pageRefs.join(' ')} ]`} >>`;
  for (let i = 0; i < pages; i++) {
    const dict = `<< /Type /Page /Parent 3 0 R /MediaBox [0 0 510 720] /Contents ${5 + 2 * i} 0 R /Resources << >> >>`;
    objects[4 + 2 * i] = options.pageDict?.(i, dict) ?? dict;
    const content = `% page ${i + 1}\n${'x'.repeat(gap)}`;
    objects[5 + 2 * i] = `<< /Length ${content.length} >>\nstream\n${content}\nendstream`;
  }
  let file = '%PDF-1.4\n%\xe2\xe3\xcf\xd3\n';
  const offsets: number[] = [];
  for (let n = 1; n < objects.length; n++) {
    offsets[n] = file.length;
    file += `${n} 0 obj\n${objects[n]}\nendobj\n`;
  }
  const size = objects.length;
  const id = '/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]';
  const startXref = file.length;
  if (xrefStream) {
    const rows = [[0, 0, 255], ...offsets.slice(1).map((offset) => [1, offset, 0])];
    const data = rows.map(([type, offset, gen]) => String.fromCharCode(type, offset >> 16, (offset >> 8) & 255, offset & 255, gen)).join('');
    file += `${size} 0 obj\n<< /Type /XRef /Size ${size + 1} /W [1 3 1] /Root 2 0 R /Info 1 0 R ${id} /Length ${data.length} >>\nstream\n${data}\nendstream\nendobj\n`;
  } else {
    const eol = options.shortEntries ? '\n' : ' \n';
    file += options.twoSubsections ? `xref\n0 1\n0000000000 65535 f${eol}1 ${size - 1}\n` : `xref\n0 ${size}\n0000000000 65535 f${eol}`;
    for (let n = 1; n < size; n++) file += `${String(offsets[n]).padStart(10, '0')} 00000 n${eol}`;
    file += `trailer\n<< /Size ${size} /Root 2 0 R /Info 1 0 R ${id} ${trailerExtra} >>\n`;
    if (options.trailerGap) file += `%${'-'.repeat(options.trailerGap)}\n`;
  }
  file += `startxref\n${startXref}\n%%EOF${options.noFinalNewline ? '' : '\n'}`;
  return bytesOf(file);
}

/** A tail input over `file` that records every read beyond the head. */
function sourceOf(file: Uint8Array, headLength = 200) {
  const reads: Array<[offset: number, length: number]> = [];
  const input: TailInput = {
    size: file.length,
    head: file.subarray(0, headLength),
    rangeChunkSize: 256,
    read: async (offset, length) => {
      reads.push([offset, length]);
      return file.subarray(offset, offset + length);
    },
  };
  return { input, reads };
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

/** The offset after the last startxref of a file. */
function startXrefOf(file: Uint8Array): number {
  return Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text(file))![1]);
}

/** The in-use entries and the trailer text of the xref table at `at`. */
function tableAt(file: Uint8Array, at: number) {
  const [table, rest] = text(file.subarray(at)).split('trailer');
  const entries = new Map<number, { offset: number; gen: number }>();
  const lines = table.split(/\r?\n/).slice(1);
  for (let i = 0; i < lines.length && lines[i].trim(); ) {
    const [first, count] = lines[i++].split(' ').map(Number);
    for (let k = 0; k < count; k++, i++) {
      const [offset, gen, kind] = lines[i].split(' ');
      if (kind === 'n') entries.set(first + k, { offset: Number(offset), gen: Number(gen) });
    }
  }
  return { entries, trailer: rest.slice(0, rest.indexOf('startxref')).trim() };
}

/** The object bytes "n g obj … endobj" at `offset` of `file`. */
function objectText(file: Uint8Array, offset: number): string {
  const rest = text(file.subarray(offset));
  return rest.slice(0, rest.indexOf('endobj') + 'endobj'.length);
}

function hasQpdf(): boolean {
  try {
    execFileSync('qpdf', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

describe('buildPageTreeTail', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'page-tree-tail-'));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));

  it('restates every root kid after the end of the file, under a table that chains to the old one', async () => {
    const file = makeBook();
    const tail = await buildPageTreeTail(sourceOf(file).input);
    expect(tail).not.toBeNull();
    const whole = concat(file, tail!);
    const tailText = text(tail!);
    expect(tailText.startsWith('\n')).toBe(true);

    const startXref = startXrefOf(whole);
    expect(startXref).toBeGreaterThan(file.length);
    expect(text(whole.subarray(startXref, startXref + 5))).toBe('xref\n');
    const table = tableAt(whole, startXref);
    expect([...table.entries.keys()]).toEqual([4, 6, 8, 10, 12, 14]);
    const oldTable = tableAt(file, startXrefOf(file));
    for (const [num, { offset, gen }] of table.entries) {
      expect(gen).toBe(0);
      expect(offset).toBeGreaterThan(file.length);
      expect(objectText(whole, offset)).toBe(objectText(file, oldTable.entries.get(num)!.offset));
    }
    // The old trailer as it was (/Size, /Root, /Info and /ID), chained to the old table.
    expect(table.trailer).toBe(`${oldTable.trailer.slice(0, -2)}/Prev ${startXrefOf(file)}\n>>`);
    expect(tailText.endsWith('%%EOF\n')).toBe(true);
  });

  it.each([
    ['as written', {}],
    ['with page objects longer than a first look', { pageDict: (i: number, dict: string) => dict.replace('>> >>', `>> /Note (${'n'.repeat(1500 * i)}) >>`) }],
    ['after a file that ends inside its %%EOF line', { noFinalNewline: true }],
    ['with strings and comments in the page objects', { pageDict: (i: number, dict: string) => dict.replace('>> >>', `>> /PieceInfo << /A (a\\) >> % (b) c) /B <4142> % page ${i} )\n>> >>`) }],
  ])('makes a file qpdf accepts with every page (%s)', async (_, options) => {
    if (!hasQpdf()) return;
    const file = makeBook({ pages: 8, ...options });
    const tail = await buildPageTreeTail(sourceOf(file).input);
    expect(tail).not.toBeNull();
    const path = join(scratch, 'book.pdf');
    writeFileSync(path, concat(file, tail!));
    // Exit status 0 means no errors and no warnings.
    expect(() => execFileSync('qpdf', ['--check', path], { stdio: 'pipe' })).not.toThrow();
    expect(execFileSync('qpdf', ['--show-npages', path]).toString().trim()).toBe('8');
    expect(execFileSync('qpdf', ['--show-xref', path]).toString()).toMatch(new RegExp(`^4/0: uncompressed; offset = ${file.length + 1}$`, 'm'));
  });

  it('reads the end of the file, then only the objects it needs, neighbours merged into one read', async () => {
    const file = makeBook({ pages: 8, gap: 20000 });
    const near = makeBook({ pages: 400, gap: 10 });
    // The heads end just before the first page object.
    const far = sourceOf(file, text(file).indexOf('4 0 obj'));
    const close = sourceOf(near, text(near).indexOf('4 0 obj'));
    await buildPageTreeTail(far.input);
    await buildPageTreeTail({ ...close.input, rangeChunkSize: 32 });
    const windowStart = file.length - END_WINDOW;
    const pageOffsets = [4, 6, 8, 10, 12, 14, 16, 18].map((n) => tableAt(file, startXrefOf(file)).entries.get(n)!.offset);
    expect(far.reads).toEqual([
      [windowStart, END_WINDOW], // the end: startxref, the trailer and the whole table
      // The page objects the end does not hold, all asked for together.
      ...pageOffsets.filter((offset) => offset < windowStart).map((offset) => [offset, 1024]),
    ]);
    // The end, a longer look at the root node of 400 kids, then the page objects before the end in one read.
    expect(close.reads).toHaveLength(3);
    const [offset, length] = close.reads[2];
    expect(offset).toBe(text(near).indexOf('4 0 obj'));
    expect(offset + length).toBeGreaterThan(near.length - END_WINDOW);
  });

  const allInHead = makeBook({ gap: 0 });

  it.each<[string, Uint8Array, number?]>([
    ['an encrypted book', makeBook({ trailerExtra: '/Encrypt << /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>' })],
    ['a book whose cross-reference is a stream', makeBook({ xrefStream: true })],
    ['a book updated before', makeBook({ trailerExtra: '/Prev 9' })],
    ['a hybrid book', makeBook({ trailerExtra: '/XRefStm 9' })],
    ['a root whose kids are indirect', makeBook({ kids: () => '7 0 R' })],
    ['a root with a /Pages kid', makeBook({ pageDict: (i, dict) => (i === 3 ? dict.replace('/Type /Page', '/Type /Pages /Kids []') : dict) })],
    ['a kid that is not a dictionary', makeBook({ pageDict: (i, dict) => (i === 2 ? '42' : dict) })],
    ['a kid listed twice', makeBook({ kids: (refs) => `[ ${refs.join(' ')} ${refs[1]} ]` })],
    ['a kid missing from the table', makeBook({ kids: (refs) => `[ ${refs.join(' ')} 999 0 R ]` })],
    ['a kid of another generation', makeBook({ kids: (refs) => `[ ${refs.join(' ').replace('6 0 R', '6 1 R')} ]` })],
    ['a page object larger than 64 KiB', makeBook({ pageDict: (i, dict) => (i === 4 ? dict.replace('>> >>', `/Junk (${'j'.repeat(70000)}) >> >>`) : dict) })],
    ['a book with few pages', makeBook({ pages: 3 })],
    ['a book whose pages all lie in its first bytes', allInHead, startXrefOf(allInHead)],
    ['a table of two subsections', makeBook({ twoSubsections: true })],
    ['a table of entries one byte short', makeBook({ shortEntries: true })],
    ['a trailer far from the end', makeBook({ trailerGap: 1100 })],
    ['a file that does not start with the header', concat(bytesOf('junk\n'), makeBook())],
    ['a file without startxref', makeBook().subarray(0, -30)],
    ['not a PDF', bytesOf('Just some text, long enough to have a head.\n'.repeat(10))],
  ])('leaves %s alone', async (_, file, headLength) => {
    await expect(buildPageTreeTail(sourceOf(file, headLength).input)).resolves.toBeNull();
  });

  it('leaves a book alone whose table points beside a page object', async () => {
    const lines = text(makeBook()).split('\n');
    const entry = lines.indexOf('xref') + 2 + 8; // object 8, a page
    lines[entry] = `${String(Number(lines[entry].slice(0, 10)) + 1).padStart(10, '0')} 00000 n `;
    await expect(buildPageTreeTail(sourceOf(bytesOf(lines.join('\n'))).input)).resolves.toBeNull();
  });

  it('stops at the first kid that is not where the table says, reading little more than the file', async () => {
    // A root that lists 6,000 kids, each listed in the table at its own place in a run of zeros.
    const kids = 6000;
    let book = '%PDF-1.4\n';
    const offsets = [book.length];
    book += '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n';
    offsets.push(book.length);
    book += `2 0 obj\n<< /Type /Pages /Count ${kids} /Kids [${Array.from({ length: kids }, (_, i) => `${3 + i} 0 R`).join(' ')}] >>\nendobj\n`;
    for (let i = 0; i < kids; i++) offsets.push(book.length + 300 * i);
    book += '\0'.repeat(300 * kids);
    const startXref = book.length;
    book += `xref\n0 ${kids + 3}\n0000000000 65535 f \n${offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')}`;
    book += `trailer\n<< /Size ${kids + 3} /Root 1 0 R >>\nstartxref\n${startXref}\n%%EOF\n`;
    const file = new Uint8Array(Buffer.from(book, 'latin1'));
    const { input, reads } = sourceOf(file);
    await expect(buildPageTreeTail(input)).resolves.toBeNull();
    expect(reads.reduce((sum, [, length]) => sum + length, 0)).toBeLessThanOrEqual(file.length + (1 << 20));
    expect(reads.length).toBeLessThan(10);
  });

  it('fails when the host fails a read', async () => {
    const { input } = sourceOf(makeBook());
    const error = new Error('Input/output error (os error 5)');
    await expect(buildPageTreeTail({ ...input, read: () => Promise.reject(error) })).rejects.toBe(error);
  });
});

describe('readWithTail', () => {
  const file = bytesOf('0123456789');
  const tail = bytesOf('abcdef');

  it.each([
    ['inside the file', 2, 6, '2345', [[2, 4]]],
    ['up to the end of the file', 8, 10, '89', [[8, 2]]],
    ['across the end of the file', 8, 13, '89abc', [[8, 2]]],
    ['inside the tail', 11, 16, 'bcdef', []],
    ['the whole tail', 10, 16, 'abcdef', []],
  ])('serves a range %s, asking the host only for file bytes', async (_, begin, end, expected, hostReads) => {
    const reads: number[][] = [];
    const read = async (offset: number, length: number) => {
      reads.push([offset, length]);
      return file.slice(offset, offset + length);
    };
    expect(text(await readWithTail(read, file.length, tail, begin, end))).toBe(expected);
    expect(reads).toEqual(hostReads);
  });

  it('passes a failed host read on', async () => {
    const error = new Error('gone');
    await expect(readWithTail(() => Promise.reject(error), file.length, tail, 5, 12)).rejects.toBe(error);
  });
});
