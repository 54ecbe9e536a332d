import { describe, expect, it } from 'vitest';
import { folderOf, isInFolder, shelfFolders } from './folders';
import { newBookRecord } from './library';

const books = (...paths: string[]) => paths.map((path) => newBookRecord(path, 0));

describe('shelfFolders', () => {
  it.each<[string, string[], [string, string, number][]]>([
    ['none for no books', [], []],
    ['one folder by its name', ['/home/u/책/a.pdf', '/home/u/책/b.pdf'], [['/home/u/책', '책', 2]]],
    [
      'folders side by side, below the folder that holds them',
      ['/home/u/책/역사/a.pdf', '/home/u/책/과학/b.pdf', '/home/u/책/역사/c.pdf'],
      [
        ['/home/u/책/과학', '과학', 1],
        ['/home/u/책/역사', '역사', 2],
      ],
    ],
    [
      'a folder that holds books and folders, its tree counted',
      ['/책/a.pdf', '/책/역사/조선/b.pdf', '/책/역사/c.pdf', '/책/과학/d.pdf'],
      [
        ['/책', '책', 4],
        ['/책/과학', '책/과학', 1],
        ['/책/역사', '책/역사', 2],
        ['/책/역사/조선', '책/역사/조선', 1],
      ],
    ],
    [
      'numbers in names in their order',
      ['/s/2권/a.pdf', '/s/10권/a.pdf', '/s/1권/a.pdf'],
      [
        ['/s/1권', '1권', 1],
        ['/s/2권', '2권', 1],
        ['/s/10권', '10권', 1],
      ],
    ],
    [
      'Windows paths, one folder whatever its spelling',
      ['C:\\Books\\A\\x.pdf', 'c:/books/a/y.pdf', 'C:\\Books\\B\\z.pdf'],
      [
        ['C:\\Books\\A', 'A', 2],
        ['C:\\Books\\B', 'B', 1],
      ],
    ],
  ])('%s', (_, paths, expected) => {
    expect(shelfFolders(books(...paths)).map(({ path, label, count }) => [path, label, count])).toEqual(expected);
  });
});

describe('isInFolder and folderOf', () => {
  it.each<[string, string, boolean]>([
    ['/책/역사/a.pdf', '/책/역사', true],
    ['/책/역사/조선/a.pdf', '/책/역사', true],
    ['/책/역사책/a.pdf', '/책/역사', false],
    ['/책/a.pdf', '/책/역사', false],
    ['c:/books/a/x.pdf', 'C:\\Books\\A', true],
  ])('%s in %s: %s', (path, folder, inside) => {
    expect(isInFolder(path, folder)).toBe(inside);
  });

  it.each([
    ['/책/역사/a.pdf', '/책/역사'],
    ['C:\\Books\\a.pdf', 'C:\\Books'],
    ['a.pdf', ''],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});
