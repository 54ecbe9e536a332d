import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileInfo } from '../bridge';
import { type CoverImages, type CoverPdf, type CoverSources, CoverCache, LOOKUP_LANES, coverKey, coverKeyText, isWholeJpeg } from './covers';
import { type BookRecord, newBookRecord } from './library';
import type { BookPatch } from './store';

interface FakePdf extends CoverPdf {
  path: string;
}

const TICK = () => new Promise((resolve) => setTimeout(resolve, 0));

// Waits until every fake call in flight and the work it starts have run out.
async function settle(): Promise<void> {
  for (let round = 0; round < 40; round += 1) await TICK();
}

// The host and PDF layer as one recording fake. Every step takes a timer tick, so that work that
// should not overlap would be seen overlapping. A step named in `failing` ("open /b.pdf", "save")
// fails.
class FakeSources implements CoverSources<FakePdf> {
  calls: string[] = [];
  files = new Map<string, FileInfo>();
  stored = new Map<string, Uint8Array>();
  shapes = new Map<string, CoverPdf>();
  failing = new Set<string>();
  openNow = 0;
  mostOpen = 0;

  async #step(name: string): Promise<void> {
    this.calls.push(name);
    await TICK();
    const [kind] = name.split(' ');
    if (this.failing.has(name) || this.failing.has(kind)) throw new Error(`${name} 실패`);
  }

  async fileInfo(path: string): Promise<FileInfo> {
    await this.#step(`file_info ${path}`);
    const info = this.files.get(path);
    if (info === undefined) throw '파일이 아닙니다: ' + path;
    return info;
  }

  async loadCover(key: string): Promise<Uint8Array> {
    await this.#step(`cover_load ${key}`);
    return this.stored.get(key) ?? new Uint8Array();
  }

  async saveCover(key: string, jpeg: Uint8Array): Promise<void> {
    await this.#step(`save ${key}`);
    this.stored.set(key, jpeg);
  }

  async openPdf(path: string): Promise<FakePdf> {
    await this.#step(`open ${path}`);
    this.openNow += 1;
    this.mostOpen = Math.max(this.mostOpen, this.openNow);
    return { path, ...(this.shapes.get(path) ?? { pageCount: 10, pageAspect: 0.7 }) };
  }

  async renderCoverJpeg(pdf: FakePdf): Promise<Uint8Array> {
    await this.#step(`render ${pdf.path}`);
    return jpeg(`jpeg of ${pdf.path}`);
  }

  async closePdf(pdf: FakePdf): Promise<void> {
    this.openNow -= 1;
    await this.#step(`close ${pdf.path}`);
  }

  addFile(path: string, size = 1000, modifiedMs = 1704067200000): string {
    this.files.set(path, { size, modifiedMs });
    return coverKey(coverKeyText(path, { size, modifiedMs }));
  }

  callsOf(kind: string): string[] {
    return this.calls.filter((call) => call.startsWith(kind + ' '));
  }
}

// Image addresses that name their bytes, with a record of every release.
class FakeImages implements CoverImages {
  released: string[] = [];
  #count = 0;
  create(jpeg: Uint8Array): string {
    this.#count += 1;
    return `image${this.#count}:${new TextDecoder().decode(jpeg.subarray(2, -2))}`;
  }
  release(url: string): void {
    this.released.push(url);
  }
}

// The library store's find/update over a list of records.
class FakeLibrary {
  books: BookRecord[] = [];
  updates: [string, BookPatch][] = [];
  find(path: string): BookRecord | undefined {
    return this.books.find((book) => book.path === path);
  }
  update(path: string, patch: BookPatch): void {
    this.updates.push([path, patch]);
    Object.assign(this.find(path) ?? {}, patch);
  }
}

const utf8 = (text: string) => new TextEncoder().encode(text);
// A JPEG's start and end markers around a text that names it.
const jpeg = (text: string) => Uint8Array.of(0xff, 0xd8, ...utf8(text), 0xff, 0xd9);

let sources: FakeSources;
let images: FakeImages;
let library: FakeLibrary;
let changes: string[];
let log: { warn: ReturnType<typeof vi.fn<(...data: unknown[]) => void>> };
let cache: CoverCache<FakePdf>;

function book(path: string, fields: Partial<BookRecord> = {}): BookRecord {
  const record = { ...newBookRecord(path, 1), ...fields };
  library.books.push(record);
  return record;
}

beforeEach(() => {
  sources = new FakeSources();
  images = new FakeImages();
  library = new FakeLibrary();
  changes = [];
  log = { warn: vi.fn<(...data: unknown[]) => void>() };
  cache = new CoverCache(library, (path) => changes.push(path), sources, images, log);
});

// The hash done plainly with 64-bit integers, to check the split arithmetic on longer texts.
function referenceKey(text: string): string {
  let hash = 0xcbf29ce484222325n;
  for (const byte of utf8(text)) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return hash.toString(16).padStart(16, '0');
}

describe('coverKey', () => {
  it.each([
    ['', 'cbf29ce484222325'],
    ['abc', 'e71fa2190541574b'],
  ])('hashes %j to the published FNV-1a value', (text, key) => {
    expect(coverKey(text)).toBe(key);
  });

  it.each([
    '/home/me/책/한국사 개론 (OCR).pdf|128000000|1704067200000',
    'C:\\scans\\x_y.pdf|0|0',
    '😀'.repeat(40),
  ])('agrees with 64-bit arithmetic for %j', (text) => {
    expect(coverKey(text)).toBe(referenceKey(text));
    expect(coverKey(text)).toMatch(/^[0-9a-f]{16}$/);
  });

  it('hashes the stored path, the size and the modification time', () => {
    expect(coverKeyText('/a/B.pdf', { size: 123, modifiedMs: 1704067200000 })).toBe('/a/B.pdf|123|1704067200000');
  });
});

describe('isWholeJpeg', () => {
  it.each<[string, number[], boolean]>([
    ['start and end markers', [0xff, 0xd8, 0xff, 0xe0, 0xff, 0xd9], true],
    ['the shortest whole', [0xff, 0xd8, 0xff, 0xd9], true],
    ['cut before the end marker', [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10], false],
    ['no start marker', [0x89, 0x50, 0x4e, 0x47, 0xff, 0xd9], false],
    ['empty', [], false],
    ['one marker for both', [0xff, 0xd8, 0xd9], false],
  ])('%s', (_, bytes, whole) => {
    expect(isWholeJpeg(Uint8Array.from(bytes))).toBe(whole);
  });
});

describe('resolving a cover', () => {
  it('answers "loading" at once, asks the host once and reports the result', async () => {
    const key = sources.addFile('/a.pdf');
    sources.stored.set(key, jpeg('stored'));
    const record = book('/a.pdf');

    expect(cache.get(record)).toEqual({ status: 'loading' });
    expect(cache.get(record)).toEqual({ status: 'loading' });
    expect(changes).toEqual([]);
    await settle();

    expect(cache.get(record)).toEqual({ status: 'ready', url: 'image1:stored' });
    expect(sources.calls).toEqual([`file_info /a.pdf`, `cover_load ${key}`]);
    expect(changes).toEqual(['/a.pdf']);
  });

  it.each<[string, { exists?: boolean; stored?: Uint8Array; failing?: string[] }, string, string[], string | null]>([
    ['a missing file is "missing" without a look for a cover', { exists: false }, 'missing', [], null],
    ['a stored cover is used without opening the PDF', { stored: jpeg('stored') }, 'ready', [], null],
    ['a stored cover cut short is made again and stored', { stored: jpeg('stored').subarray(0, 5) }, 'ready', ['open', 'render', 'save', 'close'], null],
    ['stored bytes that are no JPEG are made again and stored', { stored: utf8('<html>') }, 'ready', ['open', 'render', 'save', 'close'], null],
    ['no stored cover is made, stored and the PDF closed', {}, 'ready', ['open', 'render', 'save', 'close'], null],
    ['a failed cover_load counts as no stored cover', { failing: ['cover_load'] }, 'ready', ['open', 'render', 'save', 'close'], null],
    ['a PDF that does not open fails', { failing: ['open'] }, 'failed', ['open'], '표지를 그리지 못했습니다'],
    ['a page that does not render fails and the PDF is closed', { failing: ['render'] }, 'failed', ['open', 'render', 'close'], '표지를 그리지 못했습니다'],
    ['a failed save keeps the cover for this run', { failing: ['save'] }, 'ready', ['open', 'render', 'save', 'close'], '표지를 저장하지 못했습니다'],
    ['a failed close is ignored', { failing: ['close'] }, 'ready', ['open', 'render', 'save', 'close'], null],
  ])('%s', async (_name, setup, status, generationSteps, warning) => {
    const key = setup.exists === false ? '' : sources.addFile('/b.pdf');
    if (setup.stored) sources.stored.set(key, setup.stored);
    for (const step of setup.failing ?? []) sources.failing.add(step);

    cache.get(book('/b.pdf'));
    await settle();

    expect(cache.get(library.books[0]).status).toBe(status);
    expect(changes).toEqual(['/b.pdf']);
    const steps = sources.calls.map((call) => call.split(' ')[0]).filter((kind) => !['file_info', 'cover_load'].includes(kind));
    expect(steps).toEqual(generationSteps);
    if (generationSteps.includes('save')) {
      expect(sources.callsOf('save')).toEqual([`save ${key}`]);
      if (!setup.failing?.includes('save')) expect(sources.stored.get(key)).toEqual(jpeg('jpeg of /b.pdf'));
    }
    if (warning === null) expect(log.warn).not.toHaveBeenCalled();
    else expect(log.warn).toHaveBeenCalledWith(warning, ...(status === 'failed' ? ['/b.pdf'] : []), expect.anything());
  });

  it('shows a made cover before it is stored, as a JPEG of the first page', async () => {
    sources.addFile('/a.pdf');
    cache.get(book('/a.pdf'));
    await settle();
    expect(cache.get(library.books[0])).toEqual({ status: 'ready', url: 'image1:jpeg of /a.pdf' });
    expect(sources.calls.indexOf('render /a.pdf')).toBeLessThan(sources.calls.findIndex((call) => call.startsWith('save')));
  });

  it('keeps one entry per pathKey and reports the path as it was asked for', async () => {
    sources.addFile('C:/Books/A.pdf');
    const first = book('C:/Books/A.pdf');
    cache.get(first);
    expect(cache.get(newBookRecord('c:\\books\\a.PDF', 1))).toEqual({ status: 'loading' });
    await settle();
    expect(sources.callsOf('file_info')).toEqual(['file_info C:/Books/A.pdf']);
    expect(changes).toEqual(['C:/Books/A.pdf']);
  });
});

describe('page count and shape', () => {
  it.each<[string, Partial<BookRecord>, boolean]>([
    ['a book with neither', {}, true],
    ['a book with a page count but no shape', { pageCount: 10 }, true],
    ['a book with a shape but no page count', { pageAspect: 0.7 }, true],
    ['a book with both', { pageCount: 99, pageAspect: 1.5 }, false],
  ])('are filled in for %s', async (_name, fields, filled) => {
    sources.addFile('/a.pdf');
    sources.shapes.set('/a.pdf', { pageCount: 240, pageAspect: 1.414 });
    cache.get(book('/a.pdf', fields));
    await settle();
    expect(library.updates).toEqual(filled ? [['/a.pdf', { pageCount: 240, pageAspect: 1.414 }]] : []);
  });

  it('are not written for a book no longer in the library', async () => {
    sources.addFile('/a.pdf');
    const record = book('/a.pdf');
    library.books = [];
    cache.get(record);
    await settle();
    expect(library.updates).toEqual([]);
    expect(cache.get(record).status).toBe('ready');
  });
});

describe('the generation queue', () => {
  it('makes covers one at a time in the order their lookups came back empty, past failures', async () => {
    const paths = ['/1.pdf', '/2.pdf', '/3.pdf', '/4.pdf'];
    for (const path of paths) sources.addFile(path);
    sources.failing.add('open /2.pdf');
    for (const path of paths) cache.get(book(path));
    await settle();

    expect(sources.mostOpen).toBe(1);
    expect(sources.callsOf('open')).toEqual(paths.map((path) => `open ${path}`));
    const generation = sources.calls.filter((call) => /^(open|render|close) /.test(call));
    expect(generation).toEqual([
      'open /1.pdf', 'render /1.pdf', 'close /1.pdf',
      'open /2.pdf',
      'open /3.pdf', 'render /3.pdf', 'close /3.pdf',
      'open /4.pdf', 'render /4.pdf', 'close /4.pdf',
    ]);
    expect(paths.map((path) => cache.get(library.find(path)!).status)).toEqual(['ready', 'failed', 'ready', 'ready']);
  });

  it('looks up a few books at a time, in the order asked, without waiting for generations', async () => {
    const paths = Array.from({ length: LOOKUP_LANES * 2 + 1 }, (_, index) => `/${index}.pdf`);
    for (const path of paths) {
      sources.addFile(path);
      cache.get(book(path));
    }
    await TICK();
    expect(sources.callsOf('file_info')).toEqual(paths.slice(0, LOOKUP_LANES).map((path) => `file_info ${path}`));
    await settle();
    expect(sources.callsOf('file_info')).toEqual(paths.map((path) => `file_info ${path}`));
    expect(sources.callsOf('cover_load')).toHaveLength(paths.length);
  });

  it('looks up the books preferred next, ahead of those asked before them', async () => {
    const paths = Array.from({ length: LOOKUP_LANES + 4 }, (_, index) => `/${index}.pdf`);
    for (const path of paths) {
      sources.addFile(path);
      cache.get(book(path));
    }
    cache.prefer([paths.at(-1)!, paths.at(-3)!]);
    await settle();
    const after = [...paths.slice(0, LOOKUP_LANES), paths.at(-3), paths.at(-1), paths.at(-4), paths.at(-2)];
    expect(sources.callsOf('file_info')).toEqual(after.map((path) => `file_info ${path}`));
  });

  it('makes the covers of the books preferred first, in the order they waited in', async () => {
    const paths = ['/1.pdf', '/2.pdf', '/3.pdf', '/4.pdf'];
    for (const path of paths) sources.addFile(path);
    cache.pause();
    for (const path of paths) cache.get(book(path));
    await settle();
    cache.prefer(['/4.pdf', '/2.pdf', '/gone.pdf']);
    cache.resume();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /2.pdf', 'open /4.pdf', 'open /1.pdf', 'open /3.pdf']);
  });

  it('makes no cover while paused, and goes on where it stopped on resume', async () => {
    for (const path of ['/1.pdf', '/2.pdf']) sources.addFile(path);
    cache.pause();
    cache.get(book('/1.pdf'));
    cache.get(book('/2.pdf'));
    await settle();
    expect(sources.callsOf('cover_load')).toHaveLength(2);
    expect(sources.callsOf('open')).toEqual([]);
    cache.resume();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /1.pdf', 'open /2.pdf']);
  });

  // A pause while the book is opened or while its page is drawn: either way the cover stops there,
  // its opening is closed, and it is made again, first, on resume.
  it.each([
    ['opening', 'open'],
    ['drawing', 'render'],
  ])('cuts the cover under way short when paused while %s and makes it again on resume', async (_, step) => {
    for (const path of ['/1.pdf', '/2.pdf']) sources.addFile(path);
    cache.get(book('/1.pdf'));
    cache.get(book('/2.pdf'));
    while (sources.callsOf(step).length === 0) await TICK();
    cache.pause();
    await settle();
    expect(sources.callsOf('close')).toEqual(['close /1.pdf']);
    expect(sources.callsOf('save')).toEqual([]);
    expect(sources.openNow).toBe(0);
    expect(changes).not.toContain('/1.pdf');
    expect(log.warn).not.toHaveBeenCalled();
    cache.resume();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /1.pdf', 'open /1.pdf', 'open /2.pdf']);
    expect(cache.get(book('/1.pdf')).status).toBe('ready');
    expect(sources.openNow).toBe(0);
  });
});

describe('giving way to the window', () => {
  // Each call of giveWay waits for the test's `letGo`.
  let waiting: (() => void)[];
  const letGo = () => waiting.shift()!();
  beforeEach(() => {
    waiting = [];
    cache = new CoverCache(library, (path) => changes.push(path), sources, images, log, () => new Promise((resolve) => waiting.push(resolve)));
  });

  it('begins each cover only when the window lets it; stored covers are looked up meanwhile', async () => {
    for (const path of ['/1.pdf', '/2.pdf', '/3.pdf']) sources.addFile(path);
    sources.stored.set(sources.addFile('/3.pdf'), jpeg('stored'));
    for (const path of ['/1.pdf', '/2.pdf', '/3.pdf']) cache.get(book(path));
    await settle();
    expect(sources.callsOf('open')).toEqual([]);
    expect(cache.get(library.books[2]).status).toBe('ready');
    expect(waiting).toHaveLength(1);
    letGo();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /1.pdf']);
    expect(sources.callsOf('save')).toHaveLength(1);
    expect(waiting).toHaveLength(1);
    letGo();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /1.pdf', 'open /2.pdf']);
    expect(waiting).toHaveLength(0);
  });

  it('makes no cover when paused while it waited, and waits again after resume', async () => {
    sources.addFile('/1.pdf');
    cache.get(book('/1.pdf'));
    await settle();
    cache.pause();
    letGo();
    await settle();
    expect(sources.callsOf('open')).toEqual([]);
    cache.resume();
    await settle();
    expect(waiting).toHaveLength(1);
    letGo();
    await settle();
    expect(sources.callsOf('open')).toEqual(['open /1.pdf']);
  });
});

describe('images kept near the window', () => {
  async function readyCovers(paths: string[]): Promise<BookRecord[]> {
    for (const path of paths) sources.stored.set(sources.addFile(path), jpeg(`stored ${path}`));
    const records = paths.map((path) => book(path));
    for (const record of records) cache.get(record);
    await settle();
    return records;
  }

  it('releases the images of books no longer near, still "ready", and reports them', async () => {
    const [a, b, c] = await readyCovers(['/a.pdf', '/b.pdf', '/c.pdf']);
    changes = [];
    cache.keepImagesOf(['/b.pdf']);
    expect(images.released).toEqual(['image1:stored /a.pdf', 'image3:stored /c.pdf']);
    expect([a, b, c].map((record) => cache.get(record))).toEqual([
      { status: 'ready' },
      { status: 'ready', url: 'image2:stored /b.pdf' },
      { status: 'ready' },
    ]);
    expect(changes).toEqual(['/a.pdf', '/c.pdf']);
  });

  it('loads a released cover again from the store when its book comes near', async () => {
    const [a] = await readyCovers(['/a.pdf', '/b.pdf']);
    cache.keepImagesOf([]);
    sources.calls = [];
    changes = [];
    cache.keepImagesOf(['/a.pdf']);
    await settle();
    expect(cache.get(a)).toEqual({ status: 'ready', url: 'image3:stored /a.pdf' });
    expect(sources.calls).toEqual(['file_info /a.pdf', `cover_load ${sources.addFile('/a.pdf')}`]);
    expect(changes).toEqual(['/a.pdf']);
    expect(images.released).toEqual(['image1:stored /a.pdf', 'image2:stored /b.pdf']);
  });

  it('makes no image for a cover that comes in or is made while its book is far', async () => {
    cache.keepImagesOf(['/near.pdf']);
    sources.stored.set(sources.addFile('/stored.pdf'), jpeg('stored'));
    sources.addFile('/made.pdf');
    const records = ['/stored.pdf', '/made.pdf'].map((path) => book(path));
    for (const record of records) cache.get(record);
    await settle();
    expect(records.map((record) => cache.get(record))).toEqual([{ status: 'ready' }, { status: 'ready' }]);
    expect(sources.callsOf('save')).toHaveLength(1);
    cache.keepImagesOf(['/made.pdf']);
    await settle();
    expect(cache.get(records[1])).toEqual({ status: 'ready', url: 'image1:jpeg of /made.pdf' });
  });
});

describe('forget', () => {
  it('releases the image; the next get finds the stored cover without rendering', async () => {
    const key = sources.addFile('/a.pdf');
    const record = book('/a.pdf');
    cache.get(record);
    await settle();
    const made = cache.get(record).url!;

    cache.forget('/a.pdf');
    expect(images.released).toEqual([made]);
    expect(cache.get(record)).toEqual({ status: 'loading' });
    await settle();

    expect(cache.get(record)).toEqual({ status: 'ready', url: 'image2:jpeg of /a.pdf' });
    expect(sources.callsOf('open')).toHaveLength(1);
    expect(sources.callsOf('cover_load')).toEqual([`cover_load ${key}`, `cover_load ${key}`]);
  });

  it('after the file changed, makes a new cover under a new key', async () => {
    const oldKey = sources.addFile('/a.pdf', 1000, 1);
    const record = book('/a.pdf');
    cache.get(record);
    await settle();
    const newKey = sources.addFile('/a.pdf', 1000, 2);
    cache.forget('/a.pdf');
    cache.get(record);
    await settle();

    expect(newKey).not.toBe(oldKey);
    expect(sources.callsOf('save')).toEqual([`save ${oldKey}`, `save ${newKey}`]);
    expect(cache.get(record).status).toBe('ready');
  });

  it('does not stop a resolution under way; the later of two overlapping ones stays', async () => {
    sources.addFile('/a.pdf');
    const record = book('/a.pdf');
    cache.get(record);
    cache.forget('/a.pdf');
    cache.get(record);
    await settle();

    expect(changes).toEqual(['/a.pdf', '/a.pdf']);
    expect(cache.get(record)).toEqual({ status: 'ready', url: 'image2:jpeg of /a.pdf' });
    expect(images.released).toEqual(['image1:jpeg of /a.pdf']);
  });

  it('of a book without an entry does nothing', () => {
    cache.forget('/nothing.pdf');
    expect(images.released).toEqual([]);
  });
});
