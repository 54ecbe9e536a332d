import { describe, expect, it } from 'vitest';
import {
  type BookRecord,
  type LibraryDocument,
  addBooks,
  chooseLastBook,
  emptyLibrary,
  findBook,
  inspectLibrary,
  newBookRecord,
  normalizeBookRecord,
  parseLibrary,
  pathKey,
  readingOrder,
  serializeLibrary,
  statusLabel,
  titleFromPath,
} from './library';

const book = (path: string, fields: Partial<BookRecord> = {}): BookRecord => ({ ...newBookRecord(path, 0), ...fields });
const library = (books: BookRecord[], lastBookPath: string | null = null): LibraryDocument => ({
  version: 1,
  books,
  lastBookPath,
});

describe('parseLibrary', () => {
  it.each([
    ['not json', 'JSON이 아닙니다'],
    ['', 'JSON이 아닙니다'],
    ['null', '최상위 값이 객체가 아닙니다'],
    ['[]', '최상위 값이 객체가 아닙니다'],
    ['"text"', '최상위 값이 객체가 아닙니다'],
    ['42', '최상위 값이 객체가 아닙니다'],
    ['{}', 'books가 배열이 아닙니다'],
    ['{"books":{}}', 'books가 배열이 아닙니다'],
    ['{"books":null,"lastBookPath":"/a.pdf"}', 'books가 배열이 아닙니다'],
  ])('reads %j as the empty library and names the problem', (text, problem) => {
    const parsed = inspectLibrary(text);
    expect(parsed.document).toEqual(emptyLibrary());
    expect(parsed.problem).toContain(problem);
    expect(parseLibrary(text)).toEqual(emptyLibrary());
  });

  it('finds no problem in a library, however damaged its entries', () => {
    expect(inspectLibrary('{"books":[1,"x",{"path":""}]}')).toEqual({ document: emptyLibrary(), problem: null });
  });

  it('drops entries without a usable path and keeps the rest in order', () => {
    const text = JSON.stringify({
      books: [{ path: '' }, { path: 7 }, '/bare.pdf', null, [{ path: '/in-array.pdf' }], { path: '/a.pdf' }, { title: 'x' }, { path: '/b.pdf' }],
    });
    expect(parseLibrary(text).books.map((b) => b.path)).toEqual(['/a.pdf', '/b.pdf']);
  });

  it('loads an entry with only a path as a never-opened book', () => {
    expect(parseLibrary('{"books":[{"path":"/books/My_Book_OCR.pdf"}]}').books).toEqual([
      {
        path: '/books/My_Book_OCR.pdf',
        title: 'My Book',
        addedAt: 0,
        lastOpenedAt: null,
        lastPage: 0,
        pageCount: null,
        pageAspect: null,
        isCoverSingle: true,
        finishedAt: null,
      },
    ]);
  });

  it('takes the first of two entries with the same path key, with its reading state', () => {
    const text = JSON.stringify({
      books: [
        { path: 'C:/Books/A.pdf', lastPage: 4 },
        { path: 'c:\\books\\a.PDF', lastPage: 9 },
        { path: '/Users/a/X.pdf' },
        { path: '/Users/a/x.pdf' },
      ],
    });
    expect(parseLibrary(text).books.map((b) => [b.path, b.lastPage])).toEqual([
      ['C:/Books/A.pdf', 4],
      ['/Users/a/X.pdf', 0],
      ['/Users/a/x.pdf', 0],
    ]);
  });

  it.each([
    ['"/a.pdf"', '/a.pdf'],
    ['""', ''],
    ['null', null],
    ['5', null],
    ['["/a.pdf"]', null],
  ])('takes lastBookPath %s as %j', (stored, expected) => {
    expect(parseLibrary(`{"books":[],"lastBookPath":${stored}}`).lastBookPath).toBe(expected);
  });

  it('writes version 1 whatever was stored and drops unknown fields', () => {
    const document = parseLibrary('{"version":7,"extra":true,"books":[{"path":"/a.pdf","color":"red"}]}');
    expect(Object.keys(document)).toEqual(['version', 'books', 'lastBookPath']);
    expect(document.version).toBe(1);
    expect(Object.keys(document.books[0])).toEqual(Object.keys(newBookRecord('/a.pdf', 0)));
  });
});

describe('normalizeBookRecord', () => {
  const field = (name: string, stored: string) =>
    (normalizeBookRecord(JSON.parse(`{"path":"/a.pdf","${name}":${stored}}`)) as unknown as Record<string, unknown>)[name];

  it.each<[string, string, unknown]>([
    ['title', '"Kept as is_OCR"', 'Kept as is_OCR'],
    ['title', '""', 'a'],
    ['title', '3', 'a'],
    ['addedAt', '1700000000000', 1700000000000],
    ['addedAt', '"1700000000000"', 0],
    ['addedAt', '1e400', 0],
    ['addedAt', 'null', 0],
    ['lastOpenedAt', '-5.5', -5.5],
    ['lastOpenedAt', '"5"', null],
    ['lastOpenedAt', 'true', null],
    ['lastPage', '12', 12],
    ['lastPage', '-3', 0],
    ['lastPage', '3.7', 3],
    ['lastPage', '"5"', 0],
    ['lastPage', '1e400', 0],
    ['lastPage', 'null', 0],
    ['pageCount', '240', 240],
    ['pageCount', '-1e400', null],
    ['pageCount', '{}', null],
    ['pageAspect', '0.707', 0.707],
    ['pageAspect', '"0.7"', null],
    ['isCoverSingle', 'false', false],
    ['isCoverSingle', 'true', true],
    ['isCoverSingle', '"false"', true],
    ['isCoverSingle', '0', true],
    ['isCoverSingle', 'null', true],
    ['finishedAt', '1700000000001', 1700000000001],
    ['finishedAt', '[1]', null],
  ])('loads %s stored as %s as %j', (name, stored, expected) => {
    expect(field(name, stored)).toEqual(expected);
  });

  it.each<[string, string, unknown]>([
    ['widePages', '[]', []],
    ['widePages', '[7,2,7,0]', [0, 2, 7]],
    ['widePages', '[2,-1]', undefined],
    ['widePages', '[2,1.5]', undefined],
    ['widePages', '["2"]', undefined],
    ['widePages', 'null', undefined],
    ['widePages', '{"0":1}', undefined],
    ['pairingBreaks', '[]', []],
    ['pairingBreaks', '[30,4]', [4, 30]],
    ['pairingBreaks', '[4,null]', undefined],
    ['pairingBreaks', '4', undefined],
    ['isRightToLeft', 'true', true],
    ['isRightToLeft', 'false', false],
    ['isRightToLeft', '"true"', undefined],
    ['isRightToLeft', '1', undefined],
    ['measuredFile', '{"size":123,"modifiedMs":1700000000000}', { size: 123, modifiedMs: 1700000000000 }],
    ['measuredFile', '{"modifiedMs":1700000000000,"size":0,"other":1}', { size: 0, modifiedMs: 1700000000000 }],
    ['measuredFile', '{"size":123}', undefined],
    ['measuredFile', '{"size":-1,"modifiedMs":0}', undefined],
    ['measuredFile', '{"size":1.5,"modifiedMs":0}', undefined],
    ['measuredFile', '[123,0]', undefined],
  ])('loads the optional %s stored as %s as %j, absent when not valid', (name, stored, expected) => {
    const record = normalizeBookRecord(JSON.parse(`{"path":"/a.pdf","${name}":${stored}}`))!;
    expect(Object.hasOwn(record, name)).toBe(expected !== undefined);
    expect(field(name, stored)).toEqual(expected);
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['an array', [{ path: '/a.pdf' }]],
    ['a string', '/a.pdf'],
    ['a number', 1],
    ['an empty path', { path: '' }],
    ['a numeric path', { path: 1 }],
    ['no path', { title: 'x' }],
  ])('rejects %s', (_name, value) => {
    expect(normalizeBookRecord(value)).toBeUndefined();
  });
});

describe('serializeLibrary', () => {
  it('writes compact JSON with keys in their order, nulls included, non-ASCII as itself', () => {
    const record = { ...book('/책/한국사 개론 (OCR).pdf', { addedAt: 5 }), extra: 1 } as BookRecord;
    expect(serializeLibrary(library([record]))).toBe(
      '{"version":1,"books":[{"path":"/책/한국사 개론 (OCR).pdf","title":"한국사 개론","addedAt":5,' +
        '"lastOpenedAt":null,"lastPage":0,"pageCount":null,"pageAspect":null,"isCoverSingle":true,' +
        '"finishedAt":null}],"lastBookPath":null}',
    );
  });

  it('reads back what it wrote', () => {
    const document = library(
      [book('C:\\x\\a.pdf', { lastOpenedAt: 9, lastPage: 3, pageCount: 10, pageAspect: 0.7, isCoverSingle: false, finishedAt: 8 })],
      'C:\\x\\a.pdf',
    );
    expect(parseLibrary(serializeLibrary(document))).toEqual(document);
  });
});

describe('the optional members of a record', () => {
  const stored =
    '{"version":1,"books":[{"path":"/a.pdf","title":"a","addedAt":5,"lastOpenedAt":9,"lastPage":3,"pageCount":10,' +
    '"pageAspect":0.7,"isCoverSingle":false,"finishedAt":null}],"lastBookPath":"/a.pdf"}';

  it('leaves a library written without them as it was, byte for byte', () => {
    expect(serializeLibrary(parseLibrary(stored))).toBe(stored);
  });

  it('writes them after the other members, in their order, and reads them back', () => {
    const document = parseLibrary(stored);
    Object.assign(document.books[0], { isRightToLeft: true, pairingBreaks: [4], widePages: [], measuredFile: { modifiedMs: 5, size: 9 } });
    const text = serializeLibrary(document);
    expect(text).toContain('"finishedAt":null,"widePages":[],"pairingBreaks":[4],"isRightToLeft":true,"measuredFile":{"size":9,"modifiedMs":5}}');
    expect(parseLibrary(text)).toEqual(document);
  });
});

describe('the shelf order', () => {
  const stored = '{"version":1,"books":[],"lastBookPath":null}';

  it.each<[string, unknown, string | undefined]>([
    ['a known order', 'progress', 'progress'],
    ['reading order, which is the document without one', 'reading', undefined],
    ['an unknown order', 'random', undefined],
    ['not a text', 3, undefined],
    ['null', null, undefined],
  ])('reads %s', (_, order, expected) => {
    const document = parseLibrary(stored.replace(/}$/, `,"shelfOrder":${JSON.stringify(order)}}`));
    expect(document.shelfOrder).toBe(expected);
  });

  it('is written last, only when chosen, and leaves a library without it as it was', () => {
    expect(serializeLibrary(parseLibrary(stored))).toBe(stored);
    const document = parseLibrary(stored);
    document.shelfOrder = 'title';
    expect(serializeLibrary(document)).toBe('{"version":1,"books":[],"lastBookPath":null,"shelfOrder":"title"}');
    document.shelfOrder = 'reading';
    expect(serializeLibrary(document)).toBe(stored);
  });
});

describe('pathKey', () => {
  it.each([
    ['C:/Books/A.pdf', 'c:\\books\\a.pdf'],
    ['c:\\books\\a.PDF', 'c:\\books\\a.pdf'],
    ['z:\\Ä/Ω.PDF', 'z:\\ä\\ω.pdf'],
    ['\\\\Server\\Share/Book.PDF', '\\\\server\\share\\book.pdf'],
    ['/Users/a/X.pdf', '/Users/a/X.pdf'],
    ['C:relative/A.pdf', 'C:relative/A.pdf'],
    ['1:/A.pdf', '1:/A.pdf'],
    ['//server/share/A.pdf', '//server/share/A.pdf'],
    ['\\single\\A.pdf', '\\single\\A.pdf'],
    ['', ''],
  ])('%s has the key %s', (path, key) => {
    expect(pathKey(path)).toBe(key);
  });
});

describe('titleFromPath', () => {
  it.each([
    ['/books/My_Book_OCR.pdf', 'My Book'],
    ['/books/역사_고급_OCR.PDF', '역사'],
    ['/books/Book OCR.pdf', 'Book'],
    ['/books/Book(ocr).pdf', 'Book'],
    ['/books/Book_ocr.Pdf', 'Book'],
    ['/books/BookOCR.pdf', 'BookOCR'],
    ['/books/(OCR).pdf', '(OCR)'],
    ['/books/_OCR.pdf', 'OCR'],
    ['/books/___.pdf', '___.pdf'],
    ['/books/.pdf', '.pdf'],
    ['/books/a  _ b.pdf', 'a b'],
    ['C:\\scans\\x_y.pdf', 'x y'],
    ['/mixed\\seps/last\\name.pdf', 'name'],
    ['no-separators.pdf', 'no-separators'],
    ['/books/Book.pdf.pdf', 'Book.pdf'],
    ['/books/Book_OCR_OCR.pdf', 'Book OCR'],
    ['/books/한국사 개론 (OCR).pdf', '한국사 개론'],
    ['/books/\u3000Tab\tand\u00a0no-break\u2028\ufeff.pdf', 'Tab and no-break'],
    ['/books/notes.txt', 'notes.txt'],
  ])('%s gives %s', (path, title) => {
    expect(titleFromPath(path)).toBe(title);
  });
});

describe('addBooks', () => {
  it('appends new books sharing one time and returns each named book once, in order of mention', () => {
    const existing = book('/a.pdf', { lastPage: 7 });
    const document = library([existing]);
    const result = addBooks(document, ['/b.pdf', '/A.pdf', '/a.pdf', '/b.pdf', '/c.pdf', '/a.pdf'], 1234);
    expect(result.map((b) => b.path)).toEqual(['/b.pdf', '/A.pdf', '/a.pdf', '/c.pdf']);
    expect(result[2]).toBe(existing);
    expect(document.books.map((b) => [b.path, b.addedAt])).toEqual([
      ['/a.pdf', 0],
      ['/b.pdf', 1234],
      ['/A.pdf', 1234],
      ['/c.pdf', 1234],
    ]);
  });

  it('finds Windows paths under any spelling', () => {
    const document = library([]);
    const [first] = addBooks(document, ['C:\\Books\\A.pdf'], 1);
    expect(addBooks(document, ['c:/books/a.PDF'], 2)).toEqual([first]);
    expect(document.books).toHaveLength(1);
    expect(findBook(document, 'C:/BOOKS/a.pdf')).toBe(first);
  });

  it('makes new records with their defaults', () => {
    const document = library([]);
    expect(addBooks(document, ['/x/Some_Title.pdf'], 99)).toEqual([
      {
        path: '/x/Some_Title.pdf',
        title: 'Some Title',
        addedAt: 99,
        lastOpenedAt: null,
        lastPage: 0,
        pageCount: null,
        pageAspect: null,
        isCoverSingle: true,
        finishedAt: null,
      },
    ]);
  });
});

describe('readingOrder and chooseLastBook', () => {
  const books = [
    book('/new-old.pdf', { addedAt: 1 }),
    book('/opened-0.pdf', { addedAt: 1, lastOpenedAt: 0 }),
    book('/opened-late.pdf', { addedAt: 1, lastOpenedAt: 50 }),
    book('/new-late.pdf', { addedAt: 9 }),
    book('/tie-b.pdf', { addedAt: 3, lastOpenedAt: 20 }),
    book('/tie-a.pdf', { addedAt: 3, lastOpenedAt: 20 }),
    book('/tie-newer.pdf', { addedAt: 4, lastOpenedAt: 20 }),
    book('/new-tie.pdf', { addedAt: 9 }),
  ];

  it('sorts opened books by last opening, then never-opened books by addition, keeping ties in order', () => {
    const document = library(books);
    expect(readingOrder(document).map((b) => b.path)).toEqual([
      '/opened-late.pdf',
      '/tie-newer.pdf',
      '/tie-b.pdf',
      '/tie-a.pdf',
      '/opened-0.pdf',
      '/new-late.pdf',
      '/new-tie.pdf',
      '/new-old.pdf',
    ]);
    expect(document.books).toEqual(books);
  });

  it.each<[string, BookRecord[], string | null, string | undefined]>([
    ['the book named by lastBookPath, opened or not', books, '/new-old.pdf', '/new-old.pdf'],
    ['lastBookPath under another Windows spelling', [book('C:\\A.pdf'), book('/b.pdf', { lastOpenedAt: 5 })], 'c:/a.PDF', 'C:\\A.pdf'],
    ['the most recently opened when lastBookPath names no book', books, '/gone.pdf', '/opened-late.pdf'],
    ['the most recently opened when lastBookPath is empty', books, '', '/opened-late.pdf'],
    ['a book opened at time 0', [book('/a.pdf'), book('/b.pdf', { lastOpenedAt: 0 })], null, '/b.pdf'],
    ['none when no book was opened', [book('/a.pdf'), book('/b.pdf')], null, undefined],
    ['none for the empty library', [], '/a.pdf', undefined],
  ])('chooses %s', (_name, records, lastBookPath, expected) => {
    expect(chooseLastBook(library(records, lastBookPath))?.path).toBe(expected);
  });
});

describe('statusLabel', () => {
  it.each<[string, Partial<BookRecord>, boolean, string]>([
    ['a missing file', { finishedAt: 5, pageCount: 10, lastOpenedAt: 1 }, true, '파일을 찾을 수 없어요'],
    ['a finished book on any page', { finishedAt: 5, pageCount: 10, lastOpenedAt: 1, lastPage: 2 }, false, '완독'],
    ['a book without a page count', { lastOpenedAt: 1 }, false, '새 책'],
    ['a book never opened', { pageCount: 1234 }, false, '새 책 · 1234쪽'],
    ['a book in the middle', { pageCount: 240, lastPage: 119, lastOpenedAt: 1 }, false, '120 / 240쪽 · 50%'],
    ['an opened one-page book', { pageCount: 1, lastOpenedAt: 1 }, false, '1 / 1쪽 · 100%'],
    ['the first page', { pageCount: 300, lastOpenedAt: 1 }, false, '1 / 300쪽 · 0%'],
    ['the last page', { pageCount: 300, lastPage: 299, lastOpenedAt: 1 }, false, '300 / 300쪽 · 100%'],
    ['a page beyond the end', { pageCount: 10, lastPage: 40, lastOpenedAt: 1 }, false, '10 / 10쪽 · 100%'],
    ['an exact half going up', { pageCount: 41, lastPage: 23, lastOpenedAt: 1 }, false, '24 / 41쪽 · 58%'],
    ['another exact half', { pageCount: 201, lastPage: 29, lastOpenedAt: 1 }, false, '30 / 201쪽 · 15%'],
    ['just under a half', { pageCount: 401, lastPage: 57, lastOpenedAt: 1 }, false, '58 / 401쪽 · 14%'],
    ['an opened book of no pages', { pageCount: 0, lastOpenedAt: 1 }, false, '0 / 0쪽 · 0%'],
  ])('%s', (_name, fields, isMissing, text) => {
    expect(statusLabel(book('/a.pdf', fields), isMissing)).toBe(text);
  });

  it('separates with a space, U+00B7 and a space', () => {
    expect(statusLabel(book('/a.pdf', { pageCount: 3 }), false)).toBe('새 책\u0020\u00b7\u00203쪽');
  });
});
