// library/folders.ts — the folders that hold the library's books, read off the books' paths, and
// whether a book lies in one (in it or in a folder inside it).
import { type BookRecord, pathKey } from './library';

export interface ShelfFolder {
  /** The folder's path as the books' paths spell it. */
  readonly path: string;
  /** The path below the folder that holds all the listed ones; that folder by its own name. */
  readonly label: string;
  /** Books in it and in the folders inside it. */
  readonly count: number;
}

const SEPARATOR = /[\\/]/;
const names = new Intl.Collator('ko', { numeric: true });

/** The folder a path lies in: everything before its last separator ('' when it has none). */
export function folderOf(path: string): string {
  return path.slice(0, Math.max(0, path.lastIndexOf('/'), path.lastIndexOf('\\')));
}

/** Whether the path lies in the folder or in a folder inside it. */
export function isInFolder(path: string, folder: string): boolean {
  const key = pathKey(path);
  const folderKey = pathKey(folder);
  const after = key[folderKey.length];
  return key.startsWith(folderKey) && (after === '/' || after === '\\');
}

function segments(path: string): string[] {
  return path.split(SEPARATOR);
}

function compareSegments(a: readonly string[], b: readonly string[]): number {
  for (let index = 0; index < Math.min(a.length, b.length); index += 1) {
    const order = names.compare(a[index], b[index]);
    if (order !== 0) return order;
  }
  return a.length - b.length;
}

/**
 * Every folder that holds a book itself, each folder inside another after it, with the books in its
 * tree; labelled by their path below the deepest folder that holds them all, which keeps its name
 * when it is one of them.
 */
export function shelfFolders(books: readonly BookRecord[]): ShelfFolder[] {
  // pathKey → the folder and the books in its tree.
  const held = new Map<string, { path: string; count: number }>();
  for (const book of books) {
    const folder = folderOf(book.path);
    if (folder !== '' && !held.has(pathKey(folder))) held.set(pathKey(folder), { path: folder, count: 0 });
  }
  for (const book of books) {
    for (let folder = folderOf(book.path); folder !== ''; folder = folderOf(folder)) {
      const entry = held.get(pathKey(folder));
      if (entry !== undefined) entry.count += 1;
    }
  }
  const folders = [...held.values()].map((entry) => ({ ...entry, parts: segments(entry.path) }));
  if (folders.length === 0) return [];
  let shared = folders[0].parts.length;
  for (const { parts } of folders) {
    let same = 0;
    while (same < Math.min(shared, parts.length) && parts[same] === folders[0].parts[same]) same += 1;
    shared = same;
  }
  const labelFrom = folders.some(({ parts }) => parts.length === shared) ? shared - 1 : shared;
  return folders
    .map(({ path, count, parts }) => ({ path, count, parts: parts.slice(Math.max(0, labelFrom)) }))
    .sort((a, b) => compareSegments(a.parts, b.parts))
    .map(({ path, count, parts }) => ({ path, label: parts.join('/'), count }));
}
