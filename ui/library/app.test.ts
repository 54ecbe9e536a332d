import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ALREADY_IN_LIBRARY_MESSAGE,
  AppController,
  type AppHost,
  CLOSE_NOTICE_MS,
  LIBRARY_UNREADABLE_MESSAGE,
  LIBRARY_UNSAVED_MESSAGE,
  MISSING_FILE_MESSAGE,
  NO_PDF_MESSAGE,
  showStartFailure,
} from './app';
import { LibraryStore } from './store';
import type { ToastAction } from './toast';

// The host as the controller sees it: folders and their PDFs, files that exist, dialog answers.
class FakeHost implements AppHost {
  folders = new Map<string, string[]>();
  existing = new Set<string>();
  pending: string[] = [];
  filesAnswer: string[] | null = null;
  folderAnswer: string | null = null;
  scanned: string[] = [];
  async fileInfo(path: string) {
    if (!this.existing.has(path)) throw `파일이 아닙니다: ${path}`;
    return { size: 1, modifiedMs: 0 };
  }
  async listPdfs(directory: string) {
    this.scanned.push(directory);
    const found = this.folders.get(directory);
    if (!found) throw `폴더가 아닙니다: ${directory}`;
    return found;
  }
  async takePendingFiles() {
    const taken = this.pending;
    this.pending = [];
    return taken;
  }
  async openFilesDialog() {
    return this.filesAnswer;
  }
  async openFolderDialog() {
    return this.folderAnswer;
  }
}

// Everything the controller does to the other parts, in order.
let events: string[];
let toasts: { text: string; action?: ToastAction }[];
let host: FakeHost;
let store: LibraryStore;
let readerActive: boolean;
let app: AppController;

function record(name: string) {
  return (path?: string) => void events.push(path === undefined ? name : `${name} ${path}`);
}

beforeEach(async () => {
  events = [];
  toasts = [];
  host = new FakeHost();
  store = new LibraryStore({ loadLibrary: async () => null, saveLibrary: async () => {} });
  await store.load();
  readerActive = false;
  app = new AppController({
    host,
    store,
    books: { forget: record('books.forget') },
    covers: { forget: record('covers.forget'), pause: record('covers.pause'), resume: record('covers.resume') },
    reader: {
      open: async (path) => {
        readerActive = true;
        events.push(`reader.open ${path}`);
      },
      close: () => {
        readerActive = false;
        events.push('reader.close');
      },
      isActive: () => readerActive,
    },
    screen: { show: record('screen.show'), hide: record('screen.hide'), render: record('screen.render') },
    toast: { show: (text, action) => void toasts.push({ text, action }) },
  });
});

const paths = () => store.books().map((book) => book.path);
const toastTexts = () => toasts.map(({ text }) => text);

describe('addPaths', () => {
  beforeEach(() => {
    for (const path of ['/b/a.pdf', '/b/b.pdf', '/b/Book.PDF', '/shelf/1.pdf', '/shelf/2.pdf', '/b/x.pdf/inner.pdf']) host.existing.add(path);
    host.folders.set('/shelf', ['/shelf/1.pdf', '/shelf/2.pdf']);
    host.folders.set('/empty', []);
    host.folders.set('/b/x.pdf', ['/b/x.pdf/inner.pdf']);
  });

  it.each([
    { name: 'one PDF opens it', added: ['/b/a.pdf'], opened: '/b/a.pdf', toast: [], scanned: [] },
    { name: 'a name ending in .PDF is taken without a scan', added: ['/b/Book.PDF'], opened: '/b/Book.PDF', toast: [], scanned: [] },
    { name: 'two PDFs are counted', added: ['/b/a.pdf', '/b/b.pdf'], opened: null, toast: ['2권을 서재에 넣었어요'], scanned: [] },
    { name: 'a folder is scanned in order', added: ['/shelf'], opened: null, toast: ['2권을 서재에 넣었어요'], scanned: ['/shelf'] },
    {
      name: 'an empty folder and a text file give no PDF',
      added: ['/empty', '/b/notes.txt'],
      opened: null,
      toast: [NO_PDF_MESSAGE],
      scanned: ['/empty', '/b/notes.txt'],
    },
    { name: 'a folder named x.pdf is scanned', added: ['/b/x.pdf'], opened: '/b/x.pdf/inner.pdf', toast: [], scanned: ['/b/x.pdf'] },
    { name: 'a PDF name that is neither file nor folder is taken and found missing', added: ['/b/gone.pdf'], opened: null, toast: [MISSING_FILE_MESSAGE], scanned: ['/b/gone.pdf'] },
    { name: 'what cannot be scanned is skipped', added: ['/gone', '/b/a.pdf'], opened: '/b/a.pdf', toast: [], scanned: ['/gone'] },
  ])('$name', async ({ added, opened, toast, scanned }) => {
    await app.addPaths(added);
    expect(events.filter((event) => event.startsWith('reader.open'))).toEqual(opened ? [`reader.open ${opened}`] : []);
    expect(toastTexts()).toEqual(toast);
    expect(host.scanned).toEqual(scanned);
  });

  it('adds each book once and gives every named book a fresh cover', async () => {
    await app.addPaths(['/b/a.pdf', '/b/b.pdf']);
    events = [];
    await app.addPaths(['/b/b.pdf', '/shelf']);
    // Newer books come first in reading order, and these may fall on different milliseconds.
    expect(paths().sort()).toEqual(['/b/a.pdf', '/b/b.pdf', '/shelf/1.pdf', '/shelf/2.pdf']);
    expect(events).toEqual(['covers.forget /b/b.pdf', 'covers.forget /shelf/1.pdf', 'covers.forget /shelf/2.pdf']);
    expect(toastTexts().at(-1)).toBe('2권을 서재에 넣었어요');
  });

  it('says so when every book was already there', async () => {
    await app.addPaths(['/b/a.pdf', '/b/b.pdf']);
    await app.addPaths(['/b/b.pdf', '/b/a.pdf']);
    expect(toastTexts()).toEqual(['2권을 서재에 넣었어요', ALREADY_IN_LIBRARY_MESSAGE]);
  });

  it('opens a single book that is already in the library, without a toast', async () => {
    await app.addPaths(['/b/a.pdf', '/b/b.pdf']);
    await app.addPaths(['/b/b.pdf']);
    expect(events.at(-1)).toBe('reader.open /b/b.pdf');
    expect(toasts).toHaveLength(1);
  });

  it('with openSingle opens the first of several, without a toast', async () => {
    await app.addPaths(['/b/a.pdf', '/b/b.pdf'], true);
    expect(events.filter((event) => event.startsWith('reader'))).toEqual(['reader.open /b/a.pdf']);
    expect(toasts).toEqual([]);
  });

  it('several books added while reading end in the library', async () => {
    readerActive = true;
    await app.addPaths(['/b/a.pdf', '/b/b.pdf']);
    expect(events.slice(-3)).toEqual(['reader.close', 'covers.resume', 'screen.show']);
    expect(toastTexts()).toEqual(['2권을 서재에 넣었어요']);
  });
});

describe('tryOpenBook', () => {
  it('hides the library and opens the book when its file is there', async () => {
    host.existing.add('/b/a.pdf');
    await app.tryOpenBook('/b/a.pdf');
    expect(events).toEqual(['screen.hide', 'covers.pause', 'reader.open /b/a.pdf']);
  });

  it('a missing file is forgotten and shown as missing, and the library stays', async () => {
    await app.tryOpenBook('/b/gone.pdf');
    expect(events).toEqual(['covers.forget /b/gone.pdf', 'books.forget /b/gone.pdf', 'screen.render']);
    expect(toasts).toEqual([{ text: MISSING_FILE_MESSAGE, action: undefined }]);
  });
});

describe('removeWithUndo', () => {
  beforeEach(() => {
    store.add(['/b/a.pdf', '/b/b.pdf', '/b/c.pdf']);
    store.update('/b/b.pdf', { lastPage: 12, title: '둘째 책' });
  });

  it('removes the book, keeps its cover and offers to put it back where it was', () => {
    app.removeWithUndo('/b/b.pdf');
    expect(paths()).toEqual(['/b/a.pdf', '/b/c.pdf']);
    expect(events).toEqual(['books.forget /b/b.pdf']);
    const [{ text, action }] = toasts;
    expect([text, action?.label]).toEqual(['서재에서 뺐어요 — 둘째 책', '되돌리기']);
    action!.onClick();
    expect(paths()).toEqual(['/b/a.pdf', '/b/b.pdf', '/b/c.pdf']);
    expect(store.find('/b/b.pdf')?.lastPage).toBe(12);
  });

  it('does nothing for a book that is not there', () => {
    app.removeWithUndo('/b/none.pdf');
    expect([events, toasts]).toEqual([[], []]);
  });
});

describe('dialogs and handed-over files', () => {
  beforeEach(() => {
    for (const path of ['/b/a.pdf', '/b/b.pdf']) host.existing.add(path);
    host.folders.set('/shelf', ['/b/a.pdf', '/b/b.pdf']);
  });

  it.each([
    { name: 'files chosen', run: () => app.chooseFiles(), answer: () => (host.filesAnswer = ['/b/a.pdf']), books: ['/b/a.pdf'] },
    { name: 'files dialog cancelled', run: () => app.chooseFiles(), answer: () => (host.filesAnswer = null), books: [] },
    { name: 'folder chosen', run: () => app.chooseFolder(), answer: () => (host.folderAnswer = '/shelf'), books: ['/b/a.pdf', '/b/b.pdf'] },
    { name: 'folder dialog cancelled', run: () => app.chooseFolder(), answer: () => (host.folderAnswer = null), books: [] },
  ])('$name', async ({ run, answer, books }) => {
    answer();
    await run();
    expect(paths()).toEqual(books);
    if (books.length === 0) expect(toasts).toEqual([]);
  });

  it('pending files are added and the first opens; an empty queue does nothing', async () => {
    host.pending = ['/b/a.pdf', '/b/b.pdf'];
    await app.collectPendingFiles();
    await app.collectPendingFiles();
    expect(paths()).toEqual(['/b/a.pdf', '/b/b.pdf']);
    expect(events.filter((event) => event.startsWith('reader'))).toEqual(['reader.open /b/a.pdf']);
    expect(toasts).toEqual([]);
  });
});

describe('the library file', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['unreadable', LIBRARY_UNREADABLE_MESSAGE],
    ['unsaved', LIBRARY_UNSAVED_MESSAGE],
  ] as const)('a library that is %s is told with a toast of its own', (trouble, text) => {
    app.reportLibraryTrouble(trouble);
    expect(toasts).toEqual([{ text, action: undefined }]);
  });

  it.each([
    { name: 'written', saved: true, toast: [], waited: 0 },
    { name: 'not written', saved: false, toast: [LIBRARY_UNSAVED_MESSAGE], waited: CLOSE_NOTICE_MS },
  ])('closing with the last change $name', async ({ saved, toast, waited }) => {
    vi.useFakeTimers();
    vi.spyOn(store, 'flush').mockResolvedValue(saved);
    let closed = false;
    void app.beforeClose().then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(Math.max(0, waited - 1));
    expect(closed).toBe(waited === 0);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);
    expect(toastTexts()).toEqual(toast);
  });
});

it('backToLibrary closes the reader, lets covers be made again and shows the library', () => {
  app.backToLibrary();
  expect(events).toEqual(['reader.close', 'covers.resume', 'screen.show']);
});

it('a failed start-up leaves only its line on the page and logs the failure', () => {
  document.body.innerHTML = '<main><p>서재</p></main>';
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  showStartFailure(document.body, new Error('화면 요소가 없습니다: [data-toast]'));
  expect(document.body.childNodes).toHaveLength(1);
  expect(document.body.textContent).toBe('책펼침을 시작하지 못했어요: 화면 요소가 없습니다: [data-toast]');
  expect(log).toHaveBeenCalledWith('책펼침을 시작하지 못했습니다', expect.any(Error));
  log.mockRestore();
});
