import { describe, expect, it } from 'vitest';
import { parseFileEnd, parseIndirectObject, parseXrefEntry, parseXrefHeader } from './pdf-syntax';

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
});
