import { describe, expect, it } from 'vitest';
import {
  parseContentOperations,
  parseFileEnd,
  parseIndirectObject,
  parseObjectStart,
  parseXrefEntry,
  parseXrefHeader,
  parseXrefSection,
} from './pdf-syntax';

const text = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);
const bytesOf = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));

describe('PDF syntax', () => {
  it('reads the end of a file: the last startxref and the trailer before it', () => {
    const source = 'trailer\n<< /Size 1 >>\nstartxref\n10\n%%EOF\n% update\ntrailer\r\n<< /Size 9 /Root 1 0 R /ID [<AB> (x\\)y)] >>\r\nstartxref\r\n  2345\r\n%%EOF\r\n';
    const end = parseFileEnd(bytesOf(source))!;
    expect(end.startXref).toBe(2345);
    expect(end.trailerAt).toBe(source.lastIndexOf('trailer'));
    expect(text(end.trailer.raw)).toBe('<< /Size 9 /Root 1 0 R /ID [<AB> (x\\)y)] >>');
    expect(end.trailer.value.get('Root')).toEqual({ num: 1, gen: 0 });
    expect(end.trailer.value.get('ID')).toEqual(['AB', 'x\\)y']);
  });

  it.each([
    ['no startxref', 'trailer\n<< /Size 9 >>\n%%EOF\n'],
    ['no number after startxref', 'trailer\n<< /Size 9 >>\nstartxref\n%%EOF\n'],
    ['no trailer', '/Size 9 >>\nstartxref\n10\n%%EOF\n'],
    ['a trailer that is not a dictionary', 'trailer\n[ 1 2 ]\nstartxref\n10\n%%EOF\n'],
    ['an unfinished trailer', 'trailer\n<< /Size 9 /Root 1 0 R\nstartxref\n10\n%%EOF\n'],
  ])('finds no end in a file with %s', (_, source) => {
    expect(parseFileEnd(bytesOf(source))).toBeNull();
  });

  it.each([
    ['xref\n0 1204\n0000000000 65535 f \n', { first: 0, count: 1204, entriesAt: 12 }],
    ['xref\r\n% made by hand\r\n3 2\r\n0000000017', { first: 3, count: 2, entriesAt: 27 }],
    ['12 0 obj\n<< /Type /XRef >>', null],
    ['xref\ntrailer', null],
  ])('reads the table header of %j', (source, expected) => {
    expect(parseXrefHeader(bytesOf(source))).toEqual(expected);
  });

  it.each([
    ['0000012345 00002 n \n', { offset: 12345, gen: 2 }],
    ['0000012345 00000 n \r', { offset: 12345, gen: 0 }],
    ['0000012345 00000 n\r\n', { offset: 12345, gen: 0 }],
    ['0000000000 65535 f \n', null],
    ['000012345 00000 n \n ', null],
    ['0000012345 00000 n\n0', null],
  ])('reads the table entry %j', (source, expected) => {
    expect(parseXrefEntry(bytesOf(source))).toEqual(expected);
  });

  it('reads an object and where its endobj ends', () => {
    const source = '4 0 obj\n<< /Type /Page /Kids [1 0 R 2 0 R] /N -1.5 /B true /Z null /Nested << /X /Y >> >>\nendobj\n5 0 obj';
    const object = parseIndirectObject(bytesOf(source), { num: 4, gen: 0 })!;
    expect(object.end).toBe(source.indexOf('endobj') + 6);
    expect(object.value).toEqual(
      new Map<string, unknown>([
        ['Type', { name: 'Page' }],
        ['Kids', [{ num: 1, gen: 0 }, { num: 2, gen: 0 }]],
        ['N', -1.5],
        ['B', true],
        ['Z', null],
        ['Nested', new Map([['X', { name: 'Y' }]])],
      ]),
    );
  });

  it.each([
    ['another object number', '5 0 obj << >> endobj'],
    ['another generation', '4 1 obj << >> endobj'],
    ['a stream', '4 0 obj << /Length 0 >> stream\n\nendstream endobj'],
    ['no endobj', '4 0 obj << /Type /Page >>'],
    ['an unterminated string', '4 0 obj << /T (abc >> endobj'],
  ])('rejects an object with %s', (_, source) => {
    expect(parseIndirectObject(bytesOf(source), { num: 4, gen: 0 })).toBeNull();
  });

  it.each([
    ['LF', '4 0 obj\n<< /Length 3 >>\nstream\nabc'],
    ['CR LF', '4 0 obj << /Length 3 >> stream\r\nabc'],
    ['a lone CR', '4 0 obj << /Length 3 >> stream\rabc'],
  ])('finds where the data of a stream begins after its keyword and %s', (_, source) => {
    expect(parseObjectStart(bytesOf(source), { num: 4, gen: 0 })).toEqual({ value: new Map([['Length', 3]]), streamAt: source.indexOf('abc') });
  });

  it('reads an object that is no stream', () => {
    expect(parseObjectStart(bytesOf('4 0 obj 12345 endobj'), { num: 4, gen: 0 })).toEqual({ value: 12345, streamAt: null });
  });

  it.each([
    ['another object', '5 0 obj << >> endobj'],
    ['a stream keyword without its end of line', '4 0 obj << >> stream'],
    ['a stream keyword cut after its CR', '4 0 obj << >> stream\r'],
    ['a dictionary cut short', '4 0 obj << /Length 3 /Fil'],
    ['something else after the value', '4 0 obj << >> 5 0 obj'],
  ])('finds no object start in %s', (_, source) => {
    expect(parseObjectStart(bytesOf(source), { num: 4, gen: 0 })).toBeNull();
  });

  it('reads the operations of a content stream', () => {
    const operations = parseContentOperations(bytesOf('q\n510 0 0 -720.5 .5 +3 cm /Im0 Do % a comment\nQ [1 2] 0 d (a) Tj'));
    expect(operations).toEqual([
      { operator: 'q', operands: [] },
      { operator: 'cm', operands: [510, 0, 0, -720.5, 0.5, 3] },
      { operator: 'Do', operands: [{ name: 'Im0' }] },
      { operator: 'Q', operands: [] },
      { operator: 'd', operands: [[1, 2], 0] },
      { operator: 'Tj', operands: ['a'] },
    ]);
  });

  it.each([
    ['an inline image', 'q BI /W 1 /H 1 ID \x00\xff EI Q'],
    ['operands without an operator', 'q 1 2'],
    ['an unterminated string', '(abc Tj'],
  ])('reads no operations from %s', (_, source) => {
    expect(parseContentOperations(bytesOf(source))).toBeNull();
  });

  it('reads an xref section of several subsections, free entries and its trailer', () => {
    const source =
      'xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \n7 1\r\n0000000321 00002 n\r\ntrailer\n<< /Size 8 /Prev 99 >>\nstartxref';
    const section = parseXrefSection(bytesOf(source))!;
    expect([...section.entries]).toEqual([
      [0, null],
      [1, { offset: 17, gen: 0 }],
      [7, { offset: 321, gen: 2 }],
    ]);
    expect(section.trailer.get('Prev')).toBe(99);
  });

  it.each([
    ['an entry of 19 bytes', 'xref\n0 2\n0000000000 65535 f\n0000000017 00000 n \ntrailer\n<< >>'],
    ['fewer entries than counted', 'xref\n0 3\n0000000000 65535 f \n0000000017 00000 n \ntrailer\n<< >>'],
    ['no trailer', 'xref\n0 1\n0000000000 65535 f \n'],
    ['a trailer cut short', 'xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1'],
    ['an object instead', '1 0 obj << /Type /XRef >>'],
  ])('reads no xref section from %s', (_, source) => {
    expect(parseXrefSection(bytesOf(source))).toBeNull();
  });
});
