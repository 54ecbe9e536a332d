import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type LibraryDocument, parseLibrary, serializeLibrary } from './library';
import { type LibraryHost, LibraryStore } from './store';

interface SaveCall {
  document: LibraryDocument;
  options: { setAside?: boolean } | undefined;
  argumentCount: number;
}

// Records every save. Saves succeed at once unless `holdSaves` is set; held saves settle only when
// the test settles them, so writes in flight can be observed.
class FakeHost implements LibraryHost {
  stored: string | null | Error = null;
  holdSaves = false;
  failSaves = false;
  saves: SaveCall[] = [];
  held: { resolve: () => void; reject: (error: Error) => void }[] = [];

  loadLibrary(): Promise<string | null> {
    return this.stored instanceof Error ? Promise.reject(this.stored) : Promise.resolve(this.stored);
  }

  saveLibrary(json: string, ...rest: [options?: { setAside?: boolean }]): Promise<void> {
    this.saves.push({ document: parseLibrary(json), options: rest[0], argumentCount: 1 + rest.length });
    if (this.holdSaves) return new Promise((resolve, reject) => this.held.push({ resolve, reject }));
    return this.failSaves ? Promise.reject(new Error('디스크가 가득 찼습니다')) : Promise.resolve();
  }

  savedPaths(): string[][] {
    return this.saves.map((save) => save.document.books.map((book) => book.path));
  }
}

const fakeLog = () => ({ warn: vi.fn(), error: vi.fn() });

let host: FakeHost;
let log: ReturnType<typeof fakeLog>;
let store: LibraryStore;

async function loadedStore(stored: string | null | Error = null): Promise<LibraryStore> {
  host.stored = stored;
  store = new LibraryStore(host, log);
  await store.load();
  return store;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
  host = new FakeHost();
  log = fakeLog();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('loading', () => {
  it.each<[string, string | null]>([
    ['no library file', null],
    ['an empty file', ''],
  ])('starts %s as the empty library and saves it normally', async (_name, stored) => {
    await loadedStore(stored);
    expect(store.books()).toEqual([]);
    store.add(['/a.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.saves.map((save) => [save.options, save.argumentCount])).toEqual([[undefined, 1]]);
    expect(log.warn).not.toHaveBeenCalled();
  });

  it('takes the stored library without notifying or saving', async () => {
    const stored = serializeLibrary({
      version: 1,
      books: parseLibrary('{"books":[{"path":"/a.pdf","lastOpenedAt":5},{"path":"/b.pdf"}]}').books,
      lastBookPath: '/b.pdf',
    });
    host.stored = stored;
    store = new LibraryStore(host, log);
    const listener = vi.fn();
    store.subscribe(listener);
    await store.load();
    expect(store.books().map((book) => book.path)).toEqual(['/a.pdf', '/b.pdf']);
    expect(store.lastBook()?.path).toBe('/b.pdf');
    expect(listener).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
    await store.flush();
    expect(host.saves).toEqual([]);
  });

  it('never writes after a failed load, however many books are added', async () => {
    const failure = new Error('Permission denied (os error 13)');
    await loadedStore(failure);
    expect(log.error).toHaveBeenCalledWith('서재를 읽지 못했습니다', failure);
    expect(store.books()).toEqual([]);
    store.add(['/a.pdf', '/b.pdf']);
    store.update('/a.pdf', { lastPage: 3 });
    await vi.advanceTimersByTimeAsync(1000);
    store.add(['/c.pdf']);
    await store.flush();
    expect(store.books()).toHaveLength(3);
    expect(host.saves).toEqual([]);
  });

  it.each<string | Error>(['not json', '[]', '{"books":{}}', new Error('stream did not contain valid UTF-8')])(
    'sets the unreadable text %j aside with the first save only',
    async (stored) => {
      await loadedStore(stored);
      expect(store.books()).toEqual([]);
      expect(log.warn).toHaveBeenCalledOnce();
      expect(log.warn.mock.calls[0].join(' ')).toMatch(/JSON이 아닙니다|객체가 아닙니다|배열이 아닙니다|not contain valid UTF-8/);
      store.add(['/a.pdf']);
      await vi.advanceTimersByTimeAsync(300);
      store.add(['/b.pdf']);
      await store.flush();
      expect(host.saves.map((save) => save.options)).toEqual([{ setAside: true }, undefined]);
      expect(host.savedPaths()).toEqual([['/a.pdf'], ['/a.pdf', '/b.pdf']]);
    },
  );

  it('asks again to set the unreadable text aside when that save failed', async () => {
    await loadedStore('not json');
    host.failSaves = true;
    store.add(['/a.pdf']);
    await store.flush();
    host.failSaves = false;
    store.add(['/b.pdf']);
    await store.flush();
    store.add(['/c.pdf']);
    await store.flush();
    expect(host.saves.map((save) => save.options)).toEqual([{ setAside: true }, { setAside: true }, undefined]);
  });
});

describe('saving', () => {
  it('makes ten changes 100 ms apart one write, 300 ms after the last', async () => {
    await loadedStore();
    store.add(['/a.pdf']);
    for (let page = 1; page < 10; page++) {
      await vi.advanceTimersByTimeAsync(100);
      store.update('/a.pdf', { lastPage: page });
    }
    await vi.advanceTimersByTimeAsync(299);
    expect(host.saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.saves).toHaveLength(1);
    expect(host.saves[0].document.books[0].lastPage).toBe(9);
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.saves).toHaveLength(1);
  });

  it('writes at once on flush while a save is pending, and completes after that write', async () => {
    await loadedStore();
    host.holdSaves = true;
    store.add(['/a.pdf']);
    let flushed = false;
    const flushing = store.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.savedPaths()).toEqual([['/a.pdf']]);
    expect(flushed).toBe(false);
    host.held[0].resolve();
    await flushing;
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.saves).toHaveLength(1);
  });

  it('waits on flush for a write in flight when nothing is pending', async () => {
    await loadedStore();
    host.holdSaves = true;
    store.add(['/a.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.saves).toHaveLength(1);
    let flushed = false;
    const flushing = store.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(flushed).toBe(false);
    host.held[0].resolve();
    await flushing;
    expect(host.saves).toHaveLength(1);
  });

  it('completes flush at once with nothing to write', async () => {
    await loadedStore();
    await store.flush();
    expect(host.saves).toEqual([]);
  });

  it('starts a write only after the previous one settled, with the document of its save step', async () => {
    await loadedStore();
    host.holdSaves = true;
    store.add(['/a.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    store.add(['/b.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    store.add(['/c.pdf']);
    expect(host.saves).toHaveLength(1);
    host.held[0].reject(new Error('디스크가 가득 찼습니다'));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.savedPaths()).toEqual([['/a.pdf'], ['/a.pdf', '/b.pdf']]);
    const flushing = store.flush();
    host.held[1].resolve();
    await vi.advanceTimersByTimeAsync(0);
    host.held[2].resolve();
    await flushing;
    expect(host.savedPaths()).toEqual([['/a.pdf'], ['/a.pdf', '/b.pdf'], ['/a.pdf', '/b.pdf', '/c.pdf']]);
  });

  it('logs a failed write and writes the whole document with the next change', async () => {
    await loadedStore();
    host.failSaves = true;
    store.add(['/a.pdf']);
    await store.flush();
    expect(log.error).toHaveBeenCalledWith('서재를 저장하지 못했습니다', new Error('디스크가 가득 찼습니다'));
    host.failSaves = false;
    store.update('/a.pdf', { lastPage: 2 });
    await store.flush();
    expect(host.saves.map((save) => save.document.books[0].lastPage)).toEqual([0, 2]);
  });
});

describe('troubles with the library file', () => {
  const watched = () => {
    const troubles: string[] = [];
    store.watchTrouble((trouble) => troubles.push(trouble));
    return troubles;
  };

  it('tells at once that a library that failed to load is unreadable, and nothing more', async () => {
    await loadedStore(new Error('Is a directory (os error 21)'));
    const troubles = watched();
    store.add(['/a.pdf']);
    expect(await store.flush()).toBe(true);
    expect(troubles).toEqual(['unreadable']);
    expect(host.saves).toEqual([]);
  });

  it('tells once when saving starts to fail, and again only after a save worked', async () => {
    await loadedStore();
    const troubles = watched();
    host.failSaves = true;
    store.add(['/a.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    expect(troubles).toEqual(['unsaved']);
    store.add(['/b.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    expect(troubles).toEqual(['unsaved']);
    host.failSaves = false;
    store.add(['/c.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    host.failSaves = true;
    store.add(['/d.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    expect(troubles).toEqual(['unsaved', 'unsaved']);
    expect(host.savedPaths().map((paths) => paths.length)).toEqual([1, 2, 3, 4]);
  });

  it.each([
    { name: 'succeeds', fails: false, saved: true },
    { name: 'fails again', fails: true, saved: false },
  ])('flush tries a failed save once more with nothing pending, and says whether it was written when it $name', async ({ fails, saved }) => {
    await loadedStore();
    host.failSaves = true;
    store.add(['/a.pdf']);
    await vi.advanceTimersByTimeAsync(300);
    host.failSaves = fails;
    expect(await store.flush()).toBe(saved);
    expect(host.saves).toHaveLength(2);
    expect(await store.flush()).toBe(saved);
    expect(host.saves).toHaveLength(fails ? 3 : 2);
  });
});

describe('changes', () => {
  beforeEach(async () => {
    await loadedStore();
  });

  it('calls listeners in subscription order before any save, until they unsubscribe', async () => {
    const calls: string[] = [];
    store.subscribe(() => calls.push(`first ${host.saves.length}`));
    const unsubscribe = store.subscribe(() => calls.push('second'));
    store.subscribe(() => calls.push('third'));
    store.add(['/a.pdf']);
    unsubscribe();
    store.update('/a.pdf', { lastPage: 1 });
    expect(calls).toEqual(['first 0', 'second', 'third', 'first 0', 'third']);
  });

  it('saves a change whose listener throws, logs the error and still calls the later listeners', async () => {
    const failure = new Error('표지 캐시가 고장났습니다');
    const later = vi.fn();
    store.subscribe(() => {
      throw failure;
    });
    store.subscribe(later);
    expect(() => store.add(['/a.pdf'])).not.toThrow();
    expect(later).toHaveBeenCalledOnce();
    expect(log.error).toHaveBeenCalledWith('서재 변경을 알리던 중 오류가 났습니다', failure);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.savedPaths()).toEqual([['/a.pdf']]);
  });

  it.each<[string, (store: LibraryStore) => void]>([
    ['adding only books already present', (s) => s.add(['/a.pdf', '/a.pdf'])],
    ['adding nothing', (s) => s.add([])],
    ['updating a book not in the library', (s) => s.update('/z.pdf', { lastPage: 1 })],
    ['removing a book not in the library', (s) => s.remove('/z.pdf')],
    ['restoring a book that is present', (s) => s.restore({ book: s.find('/a.pdf')!, index: 0 })],
  ])('neither notifies nor saves on %s', async (_name, change) => {
    store.add(['/a.pdf']);
    await store.flush();
    const listener = vi.fn();
    store.subscribe(listener);
    change(store);
    expect(listener).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('hands out the live records, in a new list each time', () => {
    const [added] = store.add(['/a.pdf']);
    store.update('/a.pdf', { pageCount: 12, pageAspect: 0.7 });
    expect(added).toMatchObject({ pageCount: 12, pageAspect: 0.7 });
    expect(store.find('/a.pdf')).toBe(added);
    expect(store.books()[0]).toBe(added);
    expect(store.books()).not.toBe(store.books());
  });

  it('notifies and saves an update even when no value differs', async () => {
    store.add(['/a.pdf']);
    await store.flush();
    const listener = vi.fn();
    store.subscribe(listener);
    store.update('/a.pdf', { lastPage: 0 });
    expect(listener).toHaveBeenCalledOnce();
    await store.flush();
    expect(host.saves).toHaveLength(2);
  });

  it('gives new books the current time and marks an opened book with the path as passed', async () => {
    store.add(['C:\\Books\\A.pdf']);
    vi.setSystemTime(1_700_000_005_000);
    store.markOpened('c:/books/a.PDF');
    const book = store.find('C:\\Books\\A.pdf');
    expect(book).toMatchObject({ addedAt: 1_700_000_000_000, lastOpenedAt: 1_700_000_005_000 });
    await store.flush();
    expect(host.saves.at(-1)?.document.lastBookPath).toBe('c:/books/a.PDF');
    expect(store.lastBook()).toBe(book);
  });

  it('remembers an opened book not in the library without notifying, and saves it with the next change', async () => {
    const listener = vi.fn();
    store.subscribe(listener);
    store.markOpened('/elsewhere.pdf');
    expect(listener).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
    store.add(['/a.pdf']);
    await store.flush();
    expect(host.saves.map((save) => save.document.lastBookPath)).toEqual(['/elsewhere.pdf']);
  });
});

describe('remove and restore', () => {
  beforeEach(async () => {
    await loadedStore();
    store.add(['/a.pdf', '/b.pdf', '/c.pdf']);
  });

  const savedOrder = () => host.saves.at(-1)?.document.books.map((book) => book.path);

  it('removes the book with the same key and hands back the same record with its position', async () => {
    const b = store.find('/b.pdf');
    store.update('/b.pdf', { lastPage: 4, lastOpenedAt: 10 });
    const removed = store.remove('/b.pdf');
    expect(removed?.index).toBe(1);
    expect(removed?.book).toBe(b);
    expect(store.find('/b.pdf')).toBeUndefined();
    await store.flush();
    expect(savedOrder()).toEqual(['/a.pdf', '/c.pdf']);
  });

  it.each<[string, string, (store: LibraryStore) => void, string[]]>([
    ['at its old index', '/b.pdf', () => {}, ['/a.pdf', '/b.pdf', '/c.pdf']],
    ['at its old index after an addition', '/b.pdf', (s) => s.add(['/d.pdf']), ['/a.pdf', '/b.pdf', '/c.pdf', '/d.pdf']],
    ['at the end when the list shrank below its index', '/c.pdf', (s) => s.remove('/a.pdf'), ['/b.pdf', '/c.pdf']],
  ])('restores a removed book %s', async (_name, path, meanwhile, order) => {
    const removed = store.remove(path)!;
    meanwhile(store);
    store.restore(removed);
    expect(store.find(path)).toBe(removed.book);
    await store.flush();
    expect(savedOrder()).toEqual(order);
  });

  it('clears lastBookPath when its book goes, and then falls back to the reading order', async () => {
    vi.setSystemTime(2_000);
    store.markOpened('/a.pdf');
    vi.setSystemTime(3_000);
    store.markOpened('/c.pdf');
    vi.setSystemTime(1_000);
    store.markOpened('/b.pdf');
    const removed = store.remove('/b.pdf')!;
    expect(store.lastBook()?.path).toBe('/c.pdf');
    store.restore(removed);
    expect(store.find('/b.pdf')).toMatchObject({ lastOpenedAt: 1_000 });
    expect(store.lastBook()?.path).toBe('/c.pdf');
    await store.flush();
    expect(host.saves.at(-1)?.document.lastBookPath).toBeNull();
  });

  it('clears lastBookPath named under another Windows spelling', async () => {
    store.add(['D:\\Scans\\X.pdf']);
    store.markOpened('d:/scans/x.PDF');
    store.remove('D:\\SCANS\\X.PDF');
    await store.flush();
    expect(host.saves.at(-1)?.document.lastBookPath).toBeNull();
  });

  it('keeps a book added anew when the removed one is restored', () => {
    const removed = store.remove('/b.pdf')!;
    const [again] = store.add(['/b.pdf']);
    store.restore(removed);
    expect(store.books().filter((book) => book.path === '/b.pdf')).toEqual([again]);
    expect(store.find('/b.pdf')).toBe(again);
  });
});

describe('the shelf order', () => {
  it('is reading order when none was stored, and comes back as it was saved', async () => {
    await loadedStore();
    expect(store.shelfOrder()).toBe('reading');
    store.setShelfOrder('title');
    expect(store.shelfOrder()).toBe('title');
    await vi.advanceTimersByTimeAsync(300);
    expect(host.saves.map(({ document }) => document.shelfOrder)).toEqual(['title']);
    await loadedStore(serializeLibrary(host.saves[0].document));
    expect(store.shelfOrder()).toBe('title');
  });

  it('changes nothing when the order is the one shown, and leaves reading order unwritten', async () => {
    await loadedStore('{"version":1,"books":[],"lastBookPath":null,"shelfOrder":"added"}');
    const listener = vi.fn();
    store.subscribe(listener);
    store.setShelfOrder('added');
    expect(listener).not.toHaveBeenCalled();
    store.setShelfOrder('reading');
    await vi.advanceTimersByTimeAsync(300);
    expect(listener).toHaveBeenCalledOnce();
    expect(host.saves).toHaveLength(1);
    expect(host.saves[0].document).not.toHaveProperty('shelfOrder');
  });
});
