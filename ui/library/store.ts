// LibraryStore: the one in-memory owner of the library. Screens read and change it; it tells its
// listeners about every change and writes the whole document back shortly after a burst of changes.
import { errorText } from '../dom';
import { HOST_FAILURES } from '../generated/boundary';
import {
  type BookRecord,
  type LibraryDocument,
  type RemovedBook,
  type ShelfOrder,
  addBooks,
  chooseLastBook,
  emptyLibrary,
  findBook,
  inspectLibrary,
  pathKey,
  readingOrder,
  serializeLibrary,
} from './library';

// The host calls the store needs; the app passes the bridge's functions.
export interface LibraryHost {
  loadLibrary(): Promise<string | null>;
  // setAside: keep the current library.json's bytes in a file of their own before replacing it.
  saveLibrary(json: string, options?: { setAside?: boolean }): Promise<void>;
}

export interface LibraryLog {
  warn(...data: unknown[]): void;
  error(...data: unknown[]): void;
}

// Any field but the path, which names the book and never changes.
export type BookPatch = Partial<Omit<BookRecord, 'path'>>;

// What goes wrong with the library file that the user must hear about: it could not be read (so
// nothing will be saved this run), or saving it has started to fail.
export type LibraryTrouble = 'unreadable' | 'unsaved';

export const SAVE_DELAY_MS = 300;

export class LibraryStore {
  readonly #host: LibraryHost;
  readonly #log: LibraryLog;
  #document: LibraryDocument = emptyLibrary();
  // False for the rest of the run once the file could not be read, so that it is never overwritten.
  #saveEnabled = true;
  // The stored text was not a library: the next write asks the host to keep the old file.
  #setAsidePending = false;
  #saveTimer: ReturnType<typeof setTimeout> | undefined;
  // The most recent write; the next one starts after it has settled. Never rejects.
  #writes: Promise<void> = Promise.resolve();
  #listeners = new Set<{ notify: () => void }>();
  // The last write failed: the file lacks changes until a write works again.
  #saveFailed = false;
  #onTrouble: (trouble: LibraryTrouble) => void = () => {};

  constructor(host: LibraryHost, log: LibraryLog = console) {
    this.#host = host;
    this.#log = log;
  }

  // Reads library.json once at start-up. Never fails, never notifies and never saves.
  async load(): Promise<void> {
    let text: string | null;
    try {
      text = await this.#host.loadLibrary();
    } catch (error) {
      // Bytes that are not text are no library, like text that is not one: kept aside, not a block.
      if (errorText(error) === HOST_FAILURES.libraryNotUtf8) {
        this.#startAfresh(errorText(error));
        return;
      }
      this.#log.error('서재를 읽지 못했습니다', error);
      this.#document = emptyLibrary();
      this.#saveEnabled = false;
      return;
    }
    if (text === null || text === '') {
      this.#document = emptyLibrary();
      return;
    }
    const { document, problem } = inspectLibrary(text);
    this.#document = document;
    if (problem !== null) this.#startAfresh(problem);
  }

  // The stored file is not a library: an empty one now, the file's bytes kept aside at the first save.
  #startAfresh(problem: string): void {
    this.#log.warn('서재 파일을 해석하지 못해 빈 서재로 시작합니다 (원래 파일은 저장할 때 따로 보관합니다)', problem);
    this.#document = emptyLibrary();
    this.#setAsidePending = true;
  }

  // All books in reading order; a new list on every call, of the live records.
  books(): BookRecord[] {
    return readingOrder(this.#document);
  }

  lastBook(): BookRecord | undefined {
    return chooseLastBook(this.#document);
  }

  find(path: string): BookRecord | undefined {
    return findBook(this.#document, path);
  }

  shelfOrder(): ShelfOrder {
    return this.#document.shelfOrder ?? 'reading';
  }

  // Remembers the order the shelf is shown in; reading order is the document without a choice.
  setShelfOrder(order: ShelfOrder): void {
    if (order === this.shelfOrder()) return;
    if (order === 'reading') delete this.#document.shelfOrder;
    else this.#document.shelfOrder = order;
    this.#markChanged();
  }

  // The records the paths name, new or already present; a change only when books were added.
  add(paths: readonly string[]): BookRecord[] {
    const countBefore = this.#document.books.length;
    const named = addBooks(this.#document, paths, Date.now());
    if (this.#document.books.length > countBefore) this.#markChanged();
    return named;
  }

  // Copies the patch onto the book as given. A path not in the library changes nothing.
  update(path: string, patch: BookPatch): void {
    const book = this.find(path);
    if (book === undefined) return;
    Object.assign(book, patch);
    this.#markChanged();
  }

  // Remembers the book for continue-reading even when it is not (yet) in the library; that alone
  // is saved with the next change.
  markOpened(path: string): void {
    this.#document.lastBookPath = path;
    this.update(path, { lastOpenedAt: Date.now() });
  }

  remove(path: string): RemovedBook | undefined {
    const key = pathKey(path);
    const books = this.#document.books;
    const index = books.findIndex((book) => pathKey(book.path) === key);
    if (index < 0) return undefined;
    const [book] = books.splice(index, 1);
    const lastBookPath = this.#document.lastBookPath;
    if (lastBookPath && pathKey(lastBookPath) === key) this.#document.lastBookPath = null;
    this.#markChanged();
    return { book, index };
  }

  // Puts a removed record back where it was, unless the book has been added again meanwhile.
  restore({ book, index }: RemovedBook): void {
    if (this.find(book.path) !== undefined) return;
    const books = this.#document.books;
    books.splice(Math.min(index, books.length), 0, book);
    this.#markChanged();
  }

  // Listeners run synchronously after every change, in the order they subscribed.
  subscribe(listener: () => void): () => void {
    const entry = { notify: listener };
    this.#listeners.add(entry);
    return () => {
      this.#listeners.delete(entry);
    };
  }

  // Tells `onTrouble` when the library could not be read (at once, since loading is over) and each
  // time saving starts to fail after it worked. One watcher: a later call replaces it.
  watchTrouble(onTrouble: (trouble: LibraryTrouble) => void): void {
    this.#onTrouble = onTrouble;
    if (!this.#saveEnabled) onTrouble('unreadable');
  }

  // Writes a pending change at once, or tries a failed write once more, and completes when the last
  // write has settled: true when the file then holds the library as it is.
  async flush(): Promise<boolean> {
    const pending = this.#saveTimer !== undefined;
    clearTimeout(this.#saveTimer);
    this.#saveTimer = undefined;
    if (pending || this.#saveFailed) this.#saveNow();
    await this.#writes;
    return !this.#saveFailed;
  }

  #markChanged(): void {
    // Scheduled first: a listener that throws must not cost the save of this change.
    clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => {
      this.#saveTimer = undefined;
      this.#saveNow();
    }, SAVE_DELAY_MS);
    for (const { notify } of [...this.#listeners]) {
      try {
        notify();
      } catch (error) {
        this.#log.error('서재 변경을 알리던 중 오류가 났습니다', error);
      }
    }
  }

  #saveNow(): void {
    if (!this.#saveEnabled) return;
    const json = serializeLibrary(this.#document);
    this.#writes = this.#writes.then(() => this.#write(json));
  }

  async #write(json: string): Promise<void> {
    try {
      if (this.#setAsidePending) {
        await this.#host.saveLibrary(json, { setAside: true });
        // Only once it worked: a failed attempt may have left the old file in place.
        this.#setAsidePending = false;
      } else {
        await this.#host.saveLibrary(json);
      }
      this.#saveFailed = false;
    } catch (error) {
      this.#log.error('서재를 저장하지 못했습니다', error);
      if (this.#saveFailed) return;
      this.#saveFailed = true;
      this.#onTrouble('unsaved');
    }
  }
}
