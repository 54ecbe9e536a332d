import { describe, expect, it } from 'vitest';
import { BookSearch, bookQuery } from './book-search';
import { type BookRecord, newBookRecord } from './library';

const book = (path: string, title?: string): BookRecord => ({ ...newBookRecord(path, 0), ...(title ? { title } : {}) });
const nfd = (text: string) => text.normalize('NFD');

describe('BookSearch.find', () => {
  // [case, path, title (from the path when empty), typed, found]
  it.each<[string, string, string, string, boolean]>([
    ['part of a Hangul title', '/b/x.pdf', '대한민국의 역사', '민국', true],
    ['a title stored decomposed', '/b/x.pdf', nfd('한국사 개론'), '한국사', true],
    ['decomposed Hangul typed', '/b/x.pdf', '한국사 개론', nfd('한국사'), true],
    ['Latin in another case', '/b/x.pdf', 'The Art of PDF', 'art OF pdf', true],
    ['full-width Latin and digits in the title', '/b/x.pdf', 'ＰＤＦ 입문 ２판', 'pdf 입문 2판', true],
    ['full-width typed', '/b/x.pdf', 'PDF 입문', 'ＰＤＦ', true],
    ['half-width katakana typed', '/b/x.pdf', 'カタカナ読本', 'ｶﾀｶﾅ', true],
    ['spaces left out', '/b/x.pdf', '한국사 개론', '한국사개론', true],
    ['spaces put in', '/b/x.pdf', '한국사개론', '한국 사 개론', true],
    ['Latin words run together', '/b/x.pdf', 'Deep Learning', 'deeplearning', true],
    ['initial consonants', '/b/x.pdf', '한국사 개론', 'ㅎㄱㅅ', true],
    ['initial consonants across a space', '/b/x.pdf', '한국사 개론', 'ㅅㄱ', true],
    ['initial consonants typed decomposed', '/b/x.pdf', '한국사', nfd('ㅎㄱ'), true],
    ['a double initial consonant', '/b/x.pdf', '까치와 호랑이', 'ㄲㅊ', true],
    ['a double initial is not the plain one', '/b/x.pdf', '까치', 'ㄱㅊ', false],
    ['a syllable then initials', '/b/x.pdf', '한국사 개론', '한ㄱㅅ', true],
    ['a whole syllable must match whole', '/b/x.pdf', '한국사', '항ㄱ', false],
    ['initials out of order', '/b/x.pdf', '한국사', 'ㄱㅎ', false],
    ['initials in a decomposed title', '/b/x.pdf', nfd('한국사'), 'ㅎㄱㅅ', true],
    ['the file name when the title differs', '/b/scan_0042.pdf', '조선왕조실록', 'scan_0042', true],
    ['the file name with its extension', '/b/scan_0042.pdf', '조선왕조실록', '0042.PDF', true],
    ['not the folder', '/역사/x.pdf', '개론', '역사', false],
    ['no match', '/b/x.pdf', '한국사', '세계사', false],
    ['only spaces typed find everything', '/b/x.pdf', '한국사', '   ', true],
  ])('%s', (_, path, title, typed, found) => {
    const books = [book(path, title)];
    expect(new BookSearch().find(books, bookQuery(typed))).toEqual(found ? books : []);
  });

  it('keeps the order given', () => {
    const books = [book('/c.pdf', '역사 3'), book('/a.pdf', '수학'), book('/b.pdf', '역사 1')];
    expect(new BookSearch().find(books, bookQuery('역사')).map(({ path }) => path)).toEqual(['/c.pdf', '/b.pdf']);
  });

  it('finds a book by its new title once the title changed', () => {
    const search = new BookSearch();
    const record = book('/b/x.pdf', '옛 제목');
    expect(search.find([record], bookQuery('새'))).toEqual([]);
    record.title = '새 제목';
    expect(search.find([record], bookQuery('새'))).toEqual([record]);
  });
});
