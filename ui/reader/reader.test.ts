import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newBookRecord, type BookRecord } from '../library/library';
import { fakeOutlinePdf, node, ref } from '../pdf/fake-outline';
import { PageShapes, type OpenedBook, type OutlineSource } from '../pdf';
import { baseRenderHeightFor, hintText, ReaderView } from './reader';
import { READER_MARKUP } from './reader-markup';
import { FakeIntersectionObserver } from '../fake-intersection-observer';
import { dropWindowListenersAfterEach } from '../test-window-listeners';
import { keyOwnerPerTest } from '../test-key-owner';

vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
dropWindowListenersAfterEach();
const keys = keyOwnerPerTest();

// Fake bitmaps are as wide as 100 + their page index, so a surface's width tells which page it shows.
const widthOf = (page: number) => 100 + page;
const pageOnSurface = (surface: HTMLCanvasElement) => (surface.width === 0 ? null : surface.width - 100);

// The version of every fake book's file.
const FILE = { size: 123456, modifiedMs: 1700000000000 };

function fakeBook(path: string, pageCount: number, pageAspect = 0.7, pdf: OutlineSource = fakeOutlinePdf(null)): OpenedBook {
  const pageShapes = new PageShapes(pageAspect);
  // Reads of a fake book never fail.
  const readFailure = { race: <T>(work: Promise<T>) => work };
  return { path, file: FILE, pageCount, pageAspect, isLandscape: pageAspect > 1, pageShapes, pdf: async () => pdf, readFailure, scanObjects: null } as unknown as OpenedBook;
}

// A store holding real records, recording every call the reader makes.
function fakeStore(records: BookRecord[]) {
  const calls: Array<[string, string, object?]> = [];
  return {
    calls,
    record: (path: string) => records.find((record) => record.path === path),
    find: (path: string) => records.find((record) => record.path === path),
    markOpened: (path: string) => void calls.push(['markOpened', path]),
    update: (path: string, patch: Partial<BookRecord>) => {
      calls.push(['update', path, patch]);
      const record = records.find((r) => r.path === path);
      if (record) Object.assign(record, patch);
    },
  };
}

function setUp({ books = [] as OpenedBook[], records = [] as BookRecord[] } = {}) {
  document.body.innerHTML = READER_MARKUP;
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const store = fakeStore(records);
  const rendered: number[] = [];
  const thumbnails: number[] = [];
  const renderedBooks = new Set<string>();
  const titles: string[] = [];
  let fullscreen = false;
  const fullscreenRequests: boolean[] = [];
  const openings = new Map<string, { resolve: (book: OpenedBook) => void; reject: (error: unknown) => void }>();
  let onBackCalls = 0;
  // Renderings started while a hold is on wait until it is released.
  let held: Promise<void> | null = null;
  const hold = () => {
    let release = () => {};
    held = new Promise((resolve) => (release = resolve));
    return release;
  };
  const reader = new ReaderView({
    root,
    store,
    openBook: (path) => {
      const book = books.find((b) => b.path === path);
      if (book) return Promise.resolve(book);
      return new Promise((resolve, reject) => openings.set(path, { resolve, reject }));
    },
    onBack: () => (onBackCalls += 1),
    renderPage: async (book, page) => {
      rendered.push(page);
      renderedBooks.add(book.path);
      if (held) await held;
      return { width: widthOf(page), height: 1000, close() {} } as unknown as ImageBitmap;
    },
    renderThumbnail: async (_, page) => {
      thumbnails.push(page);
      return { width: 70, height: 100, close() {} } as unknown as ImageBitmap;
    },
    readPageText: async () => [],
    window: {
      setTitle: async (title) => void titles.push(title),
      isFullscreen: async () => fullscreen,
      setFullscreen: async (on) => {
        fullscreenRequests.push(on);
        fullscreen = on;
      },
    },
    keys: keys(),
  });
  const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
  return {
    reader,
    root,
    store,
    rendered,
    thumbnails,
    renderedBooks,
    titles,
    fullscreenRequests,
    openings,
    hold,
    onBackCalls: () => onBackCalls,
    label: () => $('[data-page-label]').textContent,
    message: () => ($('[data-reader-message]').hidden ? null : $('[data-reader-message]').textContent),
    slider: () => $<HTMLInputElement>('[data-page-slider]'),
    toggle: () => $<HTMLButtonElement>('[data-cover-toggle]'),
    sheet: () => $('[data-sheet]'),
    zoom: () => ({ label: $('[data-zoom-label]').textContent, grab: $('[data-book-area]').classList.contains('is-zoomed') }),
    shown: () => [
      pageOnSurface($<HTMLCanvasElement>('[data-page="left"]')),
      pageOnSurface($<HTMLCanvasElement>('[data-page="right"]')),
    ],
    /** The sizes of the stand-ins under the left and the right page, 0 × 0 when none shows. */
    standIns: () =>
      ['left', 'right'].map((side) => {
        const surface = $<HTMLCanvasElement>(`[data-stand-in="${side}"]`);
        return `${surface.width}×${surface.height}`;
      }),
  };
}

const record = (path: string, patch: Partial<BookRecord> = {}) => ({ ...newBookRecord(path, 1), ...patch });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const lastPagesWritten = (store: ReturnType<typeof fakeStore>) =>
  store.calls.flatMap(([name, , patch]) => (name === 'update' && patch && 'lastPage' in patch ? [patch.lastPage] : []));

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  // Turns land at once, as when the system asks for reduced motion; page-turn.test.ts animates them.
  vi.spyOn(window, 'matchMedia').mockReturnValue({ matches: true } as MediaQueryList);
});
afterEach(() => vi.restoreAllMocks());

describe('ReaderView opening', () => {
  it.each([
    { isCoverSingle: true, label: '8-9 / 20쪽', shown: [7, 8], lastPage: 7 },
    { isCoverSingle: false, label: '7-8 / 20쪽', shown: [6, 7], lastPage: 6 },
  ])('opens on the spread of lastPage 7 with cover single $isCoverSingle', async ({ isCoverSingle, label, shown, lastPage }) => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 20)], records: [record('/b.pdf', { lastPage: 7, isCoverSingle })] });
    await ui.reader.open('/b.pdf');
    expect(ui.label()).toBe(label);
    expect(ui.shown()).toEqual(shown);
    expect(ui.store.record('/b.pdf')!.lastPage).toBe(lastPage);
    expect(ui.slider().value).toBe(String(isCoverSingle ? 4 : 3));
  });

  it('records the opening, sets the titles and shows the reader', async () => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 20, 0.75)], records: [record('/b.pdf', { title: '역사' })] });
    expect(ui.root.hidden).toBe(true);
    await ui.reader.open('/b.pdf');
    expect(ui.root.hidden).toBe(false);
    expect(ui.reader.isActive()).toBe(true);
    expect(ui.store.calls.slice(0, 2)).toEqual([
      ['markOpened', '/b.pdf'],
      ['update', '/b.pdf', { pageCount: 20, pageAspect: 0.75 }],
    ]);
    expect(ui.root.querySelector('[data-reader-title]')!.textContent).toBe('역사');
    expect(ui.titles).toEqual(['책펼침 — 역사']);
    expect(ui.message()).toBeNull();
    expect(ui.slider().disabled).toBe(false);
    expect(ui.slider().max).toBe('10');
    ui.reader.close();
    expect(ui.root.hidden).toBe(true);
    expect(ui.reader.isActive()).toBe(false);
    expect(ui.titles.at(-1)).toBe('책펼침');
    expect(ui.shown()).toEqual([null, null]);
  });

  it('renders the shown spread first, then the spreads after, before, after next and before previous', async () => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 30)], records: [record('/b.pdf', { lastPage: 11 })] });
    await ui.reader.open('/b.pdf');
    await settle();
    // Spread 6 shows pages 11–12 (indices); spreads 7, 5, 8 and 4 follow.
    expect(ui.rendered).toEqual([11, 12, 13, 14, 9, 10, 15, 16, 7, 8]);
  });

  it('renders at the screen height in device pixels, within 1000 … 2400', () => {
    expect([
      baseRenderHeightFor(768, 1),
      baseRenderHeightFor(1080, 1),
      baseRenderHeightFor(900, 1.5),
      baseRenderHeightFor(1600, 2),
      baseRenderHeightFor(1117, 1.25),
    ]).toEqual([1000, 1080, 1350, 2400, 1396]);
  });

  it.each([
    { failure: new Error('Invalid PDF structure.'), shown: 'PDF를 열 수 없어요.\nInvalid PDF structure.' },
    { failure: '파일이 아닙니다: /b.pdf', shown: 'PDF를 열 수 없어요.\n파일이 아닙니다: /b.pdf' },
    { failure: { code: 5 }, shown: 'PDF를 열 수 없어요.\n알 수 없는 오류' },
  ])('shows why a book cannot be opened: $shown', async ({ failure, shown }) => {
    const ui = setUp({ books: [fakeBook('/a.pdf', 10)], records: [record('/a.pdf'), record('/b.pdf')] });
    await ui.reader.open('/a.pdf');
    ui.reader.zoom.handleKey(new KeyboardEvent('keydown', { code: 'Equal', ctrlKey: true }));
    expect(ui.zoom()).toEqual({ label: '125%', grab: true });
    const opening = ui.reader.open('/b.pdf');
    // Nothing of the book before stays on show: no sheet with its spine, label, cover toggle or
    // slider, no zoom, and the window names the book being opened.
    const previousBookShown = () => ({
      sheet: !ui.sheet().hidden,
      label: ui.label(),
      toggle: !ui.toggle().hidden,
      slider: !ui.slider().disabled,
      zoom: ui.zoom(),
      title: ui.titles.at(-1),
    });
    const nothing = { sheet: false, label: '', toggle: false, slider: false, zoom: { label: '', grab: false }, title: '책펼침 — b' };
    expect(ui.message()).toBe('책을 여는 중…');
    expect(previousBookShown()).toEqual(nothing);
    ui.openings.get('/b.pdf')!.reject(failure);
    await opening;
    expect(ui.message()).toBe(shown);
    expect(previousBookShown()).toEqual(nothing);
    expect(ui.shown()).toEqual([null, null]);
    // Nothing of the failed book can be turned, and nothing is recorded for it.
    const calls = ui.store.calls.length;
    ui.reader.step(1);
    await ui.reader.goToSpread(1);
    expect(ui.store.calls.length).toBe(calls);
  });

  it('an opening overtaken by another is dropped when it ends: only the second book is shown and recorded', async () => {
    const ui = setUp({
      books: [fakeBook('/quick.pdf', 20)],
      records: [record('/slow.pdf', { lastPage: 9 }), record('/quick.pdf', { lastPage: 3 })],
    });
    const slow = ui.reader.open('/slow.pdf');
    await ui.reader.open('/quick.pdf');
    ui.openings.get('/slow.pdf')!.resolve(fakeBook('/slow.pdf', 30));
    await slow;
    await settle();
    expect(ui.label()).toBe('4-5 / 20쪽');
    expect(ui.shown()).toEqual([3, 4]);
    expect([...ui.renderedBooks]).toEqual(['/quick.pdf']);
    expect(new Set(ui.store.calls.map(([, path]) => path))).toEqual(new Set(['/quick.pdf']));
    expect(ui.store.record('/slow.pdf')!.lastPage).toBe(9);
    expect(ui.titles.at(-1)).toBe('책펼침 — quick');
  });

  it('going back while the book opens leaves the reader closed', async () => {
    const ui = setUp({ records: [record('/b.pdf')] });
    const opening = ui.reader.open('/b.pdf');
    ui.reader.close();
    ui.openings.get('/b.pdf')!.resolve(fakeBook('/b.pdf', 10));
    await opening;
    expect(ui.root.hidden).toBe(true);
    expect(ui.store.calls).toEqual([]);
    expect(ui.rendered).toEqual([]);
  });

  it('a landscape book shows one page per spread, without cover toggle or spine', async () => {
    const ui = setUp({ books: [fakeBook('/wide.pdf', 5, 1.4)], records: [record('/wide.pdf', { lastPage: 3 })] });
    await ui.reader.open('/wide.pdf');
    expect(ui.sheet().classList.contains('is-single')).toBe(true);
    expect(ui.toggle().hidden).toBe(true);
    expect(ui.slider().max).toBe('4');
    expect(ui.label()).toBe('4 / 5쪽');
    expect(ui.shown()).toEqual([3, null]);
  });

  it('the back button runs onBack', () => {
    const ui = setUp();
    ui.root.querySelector<HTMLButtonElement>('[data-back]')!.click();
    expect(ui.onBackCalls()).toBe(1);
  });
});

describe('ReaderView navigation', () => {
  async function openAt(pageCount: number, patch: Partial<BookRecord> = {}) {
    const ui = setUp({ books: [fakeBook('/b.pdf', pageCount)], records: [record('/b.pdf', patch)] });
    await ui.reader.open('/b.pdf');
    return ui;
  }
  // Lets every queued turn land.
  const landed = async () => {
    for (let i = 0; i < 20; i += 1) await settle();
  };

  it('three steps, two of them during the first turn, show spreads 1, 2 and 3 in turn', async () => {
    const ui = await openAt(20);
    const labels: string[] = [];
    new MutationObserver(() => labels.push(ui.label()!)).observe(ui.root.querySelector('[data-page-label]')!, {
      childList: true,
    });
    ui.reader.step(1);
    ui.reader.step(1);
    ui.reader.step(1);
    await landed();
    expect(labels).toEqual(['2-3 / 20쪽', '4-5 / 20쪽', '6-7 / 20쪽']);
    expect(ui.shown()).toEqual([5, 6]);
    expect(lastPagesWritten(ui.store)).toEqual([0, 1, 3, 5]);
  });

  it.each([
    { name: 'forward at the last spread', lastPage: 9, steps: [1], label: '10 / 10쪽' },
    { name: 'back at spread 0', lastPage: 0, steps: [-1], label: '1 / 10쪽' },
    { name: 'two quick steps with one spread left', lastPage: 7, steps: [1, 1], label: '10 / 10쪽' },
    { name: 'a step back cancels a queued step', lastPage: 0, steps: [1, 1, -1], label: '2-3 / 10쪽' },
    { name: 'more steps back reverse the run', lastPage: 5, steps: [1, 1, -1, -1, -1], label: '4-5 / 10쪽' },
  ] as const)('$name', async ({ lastPage, steps, label }) => {
    const ui = await openAt(10, { lastPage });
    for (const direction of steps) ui.reader.step(direction);
    await landed();
    expect(ui.label()).toBe(label);
  });

  it('turning back into the cover spread empties the left side', async () => {
    const ui = await openAt(10, { lastPage: 1 });
    expect(ui.shown()).toEqual([1, 2]);
    ui.reader.step(-1);
    await landed();
    expect(ui.shown()).toEqual([null, 0]);
  });

  it('a jump during a turn ends it and shows the jump', async () => {
    const ui = await openAt(20, { lastPage: 9 });
    ui.reader.step(1);
    ui.reader.step(1);
    await ui.reader.goToSpread(0);
    await landed();
    expect(ui.label()).toBe('1 / 20쪽');
    expect(ui.shown()).toEqual([null, 0]);
  });

  it('writes finishedAt once, the first time the last spread is shown', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    const ui = await openAt(6);
    await ui.reader.goToSpread(3);
    expect(ui.store.record('/b.pdf')!.finishedAt).toBe(1234);
    vi.spyOn(Date, 'now').mockReturnValue(9999);
    await ui.reader.goToSpread(0);
    await ui.reader.goToSpread(3);
    expect(ui.store.record('/b.pdf')!.finishedAt).toBe(1234);
    const finishes = ui.store.calls.filter(([, , patch]) => patch && 'finishedAt' in patch);
    expect(finishes).toHaveLength(1);
  });

  it.each([
    { pageCount: 1, finishedOnOpen: true },
    { pageCount: 2, finishedOnOpen: false },
  ])('a book of $pageCount pages with cover single: finished on opening is $finishedOnOpen', async ({ pageCount, finishedOnOpen }) => {
    const ui = await openAt(pageCount);
    expect(ui.store.record('/b.pdf')!.finishedAt !== null).toBe(finishedOnOpen);
    ui.reader.step(1);
    await landed();
    expect(ui.store.record('/b.pdf')!.finishedAt).not.toBeNull();
  });

  it('the cover toggle keeps the first page in view and is recorded', async () => {
    const ui = await openAt(10, { lastPage: 1 });
    expect(ui.label()).toBe('2-3 / 10쪽');
    expect([ui.toggle().textContent, ui.toggle().getAttribute('aria-pressed')]).toEqual(['표지 단독: 켬', 'true']);
    ui.toggle().click();
    await landed();
    expect(ui.label()).toBe('1-2 / 10쪽');
    expect([ui.toggle().textContent, ui.toggle().getAttribute('aria-pressed')]).toEqual(['표지 단독: 끔', 'false']);
    expect(ui.store.record('/b.pdf')!.isCoverSingle).toBe(false);
    expect(ui.slider().max).toBe('4');
    ui.toggle().click();
    await landed();
    expect(ui.label()).toBe('1 / 10쪽');
    expect(ui.store.record('/b.pdf')!.isCoverSingle).toBe(true);
    expect(ui.slider().max).toBe('5');
  });

  it.each([
    { wanted: undefined, startsFullscreen: false, requests: [true] },
    { wanted: undefined, startsFullscreen: true, requests: [true, false] },
    { wanted: false, startsFullscreen: false, requests: [] },
  ])('toggleFullscreen($wanted) from full screen $startsFullscreen', async ({ wanted, startsFullscreen, requests }) => {
    const ui = setUp();
    if (startsFullscreen) await ui.reader.toggleFullscreen(true);
    await ui.reader.toggleFullscreen(wanted);
    expect(ui.fullscreenRequests).toEqual(requests);
  });
});

describe('ReaderView layout beyond plain pairs', () => {
  // A book whose page objects the reader measures: `widePages` are wider than tall. Each measured
  // page is counted; `measured` resolves the measurement's last page when released.
  function measuredBook(pageCount: number, widePages: number[]) {
    let release = () => {};
    const lastPageAsked = new Promise<void>((resolve) => (release = resolve));
    const asked: number[] = [];
    const pdf = {
      getPage: async (number: number) => {
        asked.push(number - 1);
        if (number === pageCount) await lastPageAsked;
        const wide = widePages.includes(number - 1);
        return { getViewport: () => ({ width: wide ? 840 : 420, height: 595 }) };
      },
    };
    const readFailure = { race: <T,>(work: Promise<T>) => work };
    const book = { ...fakeBook('/b.pdf', pageCount), pdf: async () => pdf, readFailure } as unknown as OpenedBook;
    return { book, asked, release };
  }
  const landed = async () => {
    for (let i = 0; i < 20; i += 1) await settle();
  };
  const menuItem = (ui: ReturnType<typeof setUp>, name: string) => ui.root.querySelector<HTMLButtonElement>(`[data-${name}]`)!;

  it('measures the pages once after the first spread, keeps that spread meanwhile, then shows its first page laid out anew', async () => {
    const { book, asked, release } = measuredBook(8, [3]);
    const ui = setUp({ books: [book], records: [record('/b.pdf', { lastPage: 4, pageCount: 8 })] });
    await ui.reader.open('/b.pdf');
    expect([ui.label(), ui.shown()]).toEqual(['4-5 / 8쪽', [3, 4]]);
    await landed();
    expect(asked).toHaveLength(8);
    expect(ui.label()).toBe('4-5 / 8쪽');
    release();
    await landed();
    expect(ui.store.record('/b.pdf')).toMatchObject({ widePages: [3], measuredFile: FILE });
    expect([ui.label(), ui.shown(), ui.sheet().classList.contains('is-wide')]).toEqual(['4 / 8쪽', [3, null], true]);
    // The shapes read on the way are known before the pages are drawn.
    expect([book.pageShapes.aspectOf(3), book.pageShapes.aspectOf(7)]).toEqual([840 / 595, 420 / 595]);
    ui.reader.step(1);
    await landed();
    expect([ui.label(), ui.shown(), ui.sheet().classList.contains('is-wide')]).toEqual(['5-6 / 8쪽', [4, 5], false]);
  });

  it.each([
    { name: 'stored for the same page count is used as it is', stored: { pageCount: 8, widePages: [1] }, measured: 0, label: '2 / 8쪽' },
    { name: 'stored for another page count is measured again', stored: { pageCount: 9, widePages: [1] }, measured: 8, label: '2-3 / 8쪽' },
    { name: 'stored for this file is used as it is', stored: { pageCount: 8, widePages: [1], measuredFile: FILE }, measured: 0, label: '2 / 8쪽' },
    {
      name: 'stored for another file of the same page count is measured again',
      stored: { pageCount: 8, widePages: [1], measuredFile: { ...FILE, modifiedMs: FILE.modifiedMs + 1000 } },
      measured: 8,
      label: '2-3 / 8쪽',
    },
    { name: 'stored for a file of another size is measured again', stored: { pageCount: 8, widePages: [1], measuredFile: { ...FILE, size: 1 } }, measured: 8, label: '2-3 / 8쪽' },
  ])('wide pages $name', async ({ stored, measured, label }) => {
    const { book, asked, release } = measuredBook(8, []);
    release();
    const ui = setUp({ books: [book], records: [record('/b.pdf', { lastPage: 1, ...stored })] });
    await ui.reader.open('/b.pdf');
    await landed();
    expect(asked).toHaveLength(measured);
    expect(ui.label()).toBe(label);
  });

  it('a pairing break is set and taken away at the shown spread, and recorded', async () => {
    const { book, release } = measuredBook(8, []);
    release();
    const ui = setUp({ books: [book], records: [record('/b.pdf', { lastPage: 1 })] });
    await ui.reader.open('/b.pdf');
    menuItem(ui, 'pairing-break').click();
    await landed();
    expect([ui.label(), ui.shown(), menuItem(ui, 'pairing-break').getAttribute('aria-checked')]).toEqual(['2 / 8쪽', [1, null], 'true']);
    expect(ui.store.record('/b.pdf')!.pairingBreaks).toEqual([1]);
    ui.reader.step(1);
    await landed();
    expect(ui.label()).toBe('3-4 / 8쪽');
    ui.reader.step(-1);
    await landed();
    menuItem(ui, 'pairing-break').click();
    await landed();
    expect([ui.label(), ui.shown(), menuItem(ui, 'pairing-break').getAttribute('aria-checked')]).toEqual(['2-3 / 8쪽', [1, 2], 'false']);
    expect(ui.store.record('/b.pdf')!.pairingBreaks).toEqual([]);
  });

  it('right to left mirrors the spread, runs the slider from the right and is recorded', async () => {
    const { book, release } = measuredBook(8, []);
    release();
    const ui = setUp({ books: [book], records: [record('/b.pdf', { lastPage: 1 })] });
    await ui.reader.open('/b.pdf');
    menuItem(ui, 'right-to-left').click();
    await landed();
    expect([ui.label(), ui.shown(), ui.slider().dir]).toEqual(['2-3 / 8쪽', [2, 1], 'rtl']);
    expect(ui.toggle().title).toMatch(/^표지를 왼쪽에 혼자/);
    expect(ui.store.record('/b.pdf')!.isRightToLeft).toBe(true);
    menuItem(ui, 'right-to-left').click();
    await landed();
    expect([ui.label(), ui.shown(), ui.slider().dir]).toEqual(['2-3 / 8쪽', [1, 2], 'ltr']);
    expect(ui.toggle().title).toMatch(/^표지를 오른쪽에 혼자/);
  });

  it('a single-page book offers no pairing break', async () => {
    const ui = setUp({ books: [fakeBook('/w.pdf', 5, 1.4)], records: [record('/w.pdf')] });
    await ui.reader.open('/w.pdf');
    expect([menuItem(ui, 'view-menu').hidden, menuItem(ui, 'pairing-break').hidden]).toEqual([false, true]);
  });
});

describe('ReaderView sheet layout', () => {
  // A book area of 1000 × 400 px. The book's first page is 0.5 wide for 1 high, and so is every page
  // not yet measured; page 3 (index 2) was measured 0.75 and page 6 (index 5), a wide page, 1.5.
  async function openShaped(lastPage: number, { isRightToLeft = false } = {}) {
    const book = fakeBook('/b.pdf', 10, 0.5);
    book.pageShapes.measure(2, { width: 75, height: 100 });
    book.pageShapes.measure(5, { width: 150, height: 100 });
    const stored = { lastPage, pageCount: 10, widePages: [5], isRightToLeft };
    const ui = setUp({ books: [book], records: [record('/b.pdf', stored)] });
    Object.defineProperties(ui.root.querySelector('[data-book-area]'), {
      clientWidth: { value: 1000 },
      clientHeight: { value: 400 },
    });
    await ui.reader.open('/b.pdf');
    return ui;
  }
  /** The sheet's left, top, width and height, then the spine's distance from its left edge. */
  const layout = (ui: ReturnType<typeof setUp>) => {
    const { left, top, width, height } = ui.sheet().style;
    return [left, top, width, height, ui.sheet().style.getPropertyValue('--spine')].join(' ');
  };
  const PAIR_OF_ONE_SHAPE = '300px 0px 400px 400px 200px';
  const PAIR_OF_TWO_SHAPES = '250px 0px 500px 400px 200px';

  it.each([
    { name: 'the cover alone beside an empty place of its shape', lastPage: 0, sheet: PAIR_OF_ONE_SHAPE },
    { name: 'pages of two shapes at one height, meeting at the spine', lastPage: 1, sheet: PAIR_OF_TWO_SHAPES },
    { name: 'pages of one shape', lastPage: 3, sheet: PAIR_OF_ONE_SHAPE },
    { name: 'a wide page alone across the sheet', lastPage: 5, sheet: '200px 0px 600px 400px 600px' },
  ])('$name', async ({ lastPage, sheet }) => {
    const ui = await openShaped(lastPage);
    expect(layout(ui)).toBe(sheet);
  });

  it('the sheet takes the shape of every spread shown, by a jump or a turn', async () => {
    const ui = await openShaped(0);
    const seen = [layout(ui)];
    await ui.reader.goToSpread(1);
    seen.push(layout(ui));
    ui.reader.step(1);
    for (let i = 0; i < 20; i += 1) await settle();
    seen.push(layout(ui));
    ui.reader.step(-1);
    for (let i = 0; i < 20; i += 1) await settle();
    seen.push(layout(ui));
    expect(seen).toEqual([PAIR_OF_ONE_SHAPE, PAIR_OF_TWO_SHAPES, PAIR_OF_ONE_SHAPE, PAIR_OF_TWO_SHAPES]);
  });

  it.each([
    { isRightToLeft: false, side: 'right' },
    { isRightToLeft: true, side: 'left' },
  ])('a step forward, read right to left $isRightToLeft, lifts page 3 on the $side in its own shape', async ({ isRightToLeft, side }) => {
    const ui = await openShaped(1, { isRightToLeft });
    vi.spyOn(window, 'matchMedia').mockReturnValue({ matches: false } as MediaQueryList);
    const flipper = ui.root.querySelector<HTMLElement>('[data-flipper]')!;
    ui.reader.step(1);
    for (let i = 0; i < 20 && flipper.hidden; i += 1) await settle();
    expect([flipper.classList.contains('is-right') ? 'right' : 'left', parseFloat(flipper.style.aspectRatio)]).toEqual([side, 0.75]);
    ui.reader.close();
  });
});

describe('ReaderView go to page and contents', () => {
  const key = (code: string) =>
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true }));
  const typePage = (root: HTMLElement, text: string) => {
    const field = root.querySelector<HTMLInputElement>('[data-go-to-page-field]')!;
    field.value = text;
    key('Enter');
  };
  const contentsControl = (root: HTMLElement) => root.querySelector<HTMLElement>('[data-contents]')!;

  // The keys G and T reach these through the input (input.test.ts); here the reader is called directly.
  it.each([
    { name: 'facing pages', aspect: 0.7, lastPage: 7, offered: '8', typed: '15', label: '14-15 / 20쪽', shown: [13, 14] },
    { name: 'single pages', aspect: 1.4, lastPage: 7, offered: '8', typed: '15', label: '15 / 20쪽', shown: [14, null] },
    { name: 'the cover', aspect: 0.7, lastPage: 3, offered: '4', typed: '1', label: '1 / 20쪽', shown: [null, 0] },
  ])('going to a page offers the shown page and a typed page shows its spread ($name)', async ({ aspect, lastPage, offered, typed, label, shown }) => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 20, aspect)], records: [record('/b.pdf', { lastPage })] });
    await ui.reader.open('/b.pdf');
    ui.reader.openGoToPage();
    const field = ui.root.querySelector<HTMLInputElement>('[data-go-to-page-field]')!;
    expect([field.hidden, field.value, document.activeElement]).toEqual([false, offered, field]);
    typePage(ui.root, typed);
    await settle();
    expect([ui.label(), ui.shown()]).toEqual([label, shown]);
  });

  it('going to a page does nothing while a book opens, and opening another book puts the label back', async () => {
    const ui = setUp({ books: [fakeBook('/a.pdf', 20)] });
    void ui.reader.open('/slow.pdf');
    ui.reader.openGoToPage();
    const field = ui.root.querySelector<HTMLInputElement>('[data-go-to-page-field]')!;
    expect(field.hidden).toBe(true);
    await ui.reader.open('/a.pdf');
    ui.reader.openGoToPage();
    await ui.reader.open('/a.pdf');
    expect(field.hidden).toBe(true);
  });

  const outlined = () =>
    fakeOutlinePdf([node('1장', [ref(100)], [node('1.1', 'one-one')]), node('2장', [ref(111)])], { 'one-one': [ref(105)] });

  it('the outline is read once the first spread is drawn; choosing an entry shows its spread', async () => {
    const pdf = outlined();
    const ui = setUp({ books: [fakeBook('/b.pdf', 20, 0.7, pdf)] });
    const getOutline = pdf.getOutline.bind(pdf);
    let renderedBefore: number[] = [];
    pdf.getOutline = () => {
      renderedBefore = [...ui.rendered];
      return getOutline();
    };
    await ui.reader.open('/b.pdf');
    await settle();
    expect(renderedBefore.slice(0, 1)).toEqual([0]);
    expect(contentsControl(ui.root).hidden).toBe(false);
    ui.reader.toggleContents();
    expect(ui.root.querySelector('[aria-current="true"]')!.textContent).toBe('1장1');
    const entry = [...ui.root.querySelectorAll<HTMLButtonElement>('.contents-entry')].find((b) => b.textContent!.startsWith('1.1'))!;
    entry.click();
    await settle();
    expect([ui.label(), ui.shown()]).toEqual(['6-7 / 20쪽', [5, 6]]);
    ui.reader.toggleContents();
    expect(ui.root.querySelector('[aria-current="true"]')!.textContent).toBe('1.16');
  });

  it.each([
    ['no outline', fakeOutlinePdf(null)],
    ['an outline that cannot be read', { ...fakeOutlinePdf([]), getOutline: () => Promise.reject(new Error('bad outline')) }],
  ])('a book with %s shows no contents control, and the contents do not open', async (_name, pdf) => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 20, 0.7, pdf as OutlineSource)] });
    await ui.reader.open('/b.pdf');
    await settle();
    ui.reader.toggleContents();
    expect(contentsControl(ui.root).hidden).toBe(true);
    expect(ui.root.querySelector<HTMLElement>('[data-contents-panel]')!.hidden).toBe(true);
  });

  it('contents that arrive after the reader was left are not shown', async () => {
    const pdf = outlined();
    let release = () => {};
    const getOutline = pdf.getOutline.bind(pdf);
    pdf.getOutline = () => new Promise((resolve) => (release = () => resolve(getOutline())));
    const ui = setUp({ books: [fakeBook('/b.pdf', 20, 0.7, pdf)] });
    await ui.reader.open('/b.pdf');
    ui.reader.close();
    release();
    await settle();
    expect(contentsControl(ui.root).hidden).toBe(true);
  });
});

describe('ReaderView page overview', () => {
  function press(code: string) {
    const event = new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
  }
  const overview = () => document.querySelector<HTMLElement>('[data-page-overview]')!;
  const control = () => document.querySelector<HTMLButtonElement>('[data-overview-toggle]')!;
  const cell = (spread: number) => document.querySelector<HTMLElement>(`[data-spread="${spread}"]`)!;
  const opened = async () => {
    const ui = setUp({ books: [fakeBook('/b.pdf', 20)], records: [record('/b.pdf', { lastPage: 7 })] });
    await ui.reader.open('/b.pdf');
    return ui;
  };

  it('O opens the grid with the shown spread marked and focused; the arrows and Enter go to another spread', async () => {
    const ui = await opened();
    press('KeyO');
    expect(overview().hidden).toBe(false);
    expect([...document.querySelectorAll('[aria-current="true"]')]).toEqual([cell(4)]);
    expect(document.activeElement).toBe(cell(4));
    press('ArrowRight');
    press('ArrowRight');
    expect(ui.label()).toBe('8-9 / 20쪽');
    expect(document.activeElement).toBe(cell(6));
    press('Enter');
    await settle();
    expect(ui.label()).toBe('12-13 / 20쪽');
    expect(ui.shown()).toEqual([11, 12]);
    expect(overview().hidden).toBe(true);
    expect(document.activeElement).toBe(control());
  });

  it('Escape closes the grid and does not reach full screen; the control opens and closes it', async () => {
    const ui = await opened();
    control().click();
    expect(overview().hidden).toBe(false);
    press('Escape');
    await settle();
    expect(overview().hidden).toBe(true);
    expect(ui.fullscreenRequests).toEqual([]);
    expect(document.activeElement).toBe(control());
    control().click();
    control().click();
    expect(overview().hidden).toBe(true);
  });

  it('a click on a page goes to its spread and closes the grid', async () => {
    const ui = await opened();
    press('KeyO');
    cell(2).querySelector<HTMLElement>('[data-overview-page="3"]')!.click();
    await settle();
    expect(ui.label()).toBe('4-5 / 20쪽');
    expect(overview().hidden).toBe(true);
  });

  it('a new layout while the grid is open shows the new spreads, the shown one marked', async () => {
    const ui = await opened();
    press('KeyO');
    ui.toggle().click();
    await settle();
    expect(ui.label()).toBe('7-8 / 20쪽');
    expect(overview().hidden).toBe(false);
    expect([cell(0).textContent, document.querySelectorAll('[data-spread]').length]).toEqual(['1-2', 10]);
    expect([...document.querySelectorAll('[aria-current="true"]')]).toEqual([cell(3)]);
  });

  it('a cell lists its pages left to right as the reader shows them, the cover alone on the right', async () => {
    await opened();
    press('KeyO');
    const places = (spread: number) =>
      [...cell(spread).querySelectorAll<HTMLElement>('.overview-page')].map((box) => box.dataset.overviewPage ?? '');
    expect([places(0), places(1), cell(1).textContent]).toEqual([['', '0'], ['1', '2'], '2-3']);
  });

  it('the thumbnails of the shown spread come first, then those of the rest of the view in the grid’s order', async () => {
    const ui = await opened();
    press('KeyO');
    const inView = FakeIntersectionObserver.all.find((observer) => observer.margin === undefined && observer.observed.has(cell(0)))!;
    inView.report([
      [cell(3), true],
      [cell(4), true],
      [cell(5), true],
    ]);
    await vi.waitFor(() => expect(ui.thumbnails).toHaveLength(6));
    expect(ui.thumbnails).toEqual([7, 8, 5, 6, 9, 10]);
  });

  it('thumbnails are made for the cells near the view only, and the grid goes with the book', async () => {
    const ui = await opened();
    press('KeyO');
    const near = FakeIntersectionObserver.all.find((observer) => observer.margin !== undefined && observer.observed.has(cell(0)))!;
    near.report([
      [cell(4), true],
      [cell(5), true],
    ]);
    await vi.waitFor(() => expect(cell(5).querySelectorAll('canvas')).toHaveLength(2));
    expect(ui.thumbnails.sort((a, b) => a - b)).toEqual([7, 8, 9, 10]);
    expect(cell(4).querySelectorAll('canvas')).toHaveLength(2);
    near.report([[cell(4), false]]);
    expect(cell(4).querySelectorAll('canvas')).toHaveLength(0);
    ui.reader.close();
    expect(overview().hidden).toBe(true);
    expect(document.querySelectorAll('[data-spread]')).toHaveLength(0);
    expect(control().hidden).toBe(true);
  });
});

describe('ReaderView jumps before their pages are drawn', () => {
  // The book's pages are 0.7 wide for 1 high: blank paper 64 px high is 45 px wide.
  const PAPER = '45×64';
  const NONE = '0×0';

  it.each([
    { name: 'a jump to two pages', go: (ui: UI) => ui.reader.goToSpread(10), label: '20-21 / 40쪽', standIns: [PAPER, PAPER], pages: [19, 20] },
    { name: 'a jump to the cover alone', go: (ui: UI) => ui.reader.goToSpread(0), label: '1 / 40쪽', standIns: [NONE, PAPER], pages: [null, 0] },
    { name: 'the slider let go', go: (ui: UI) => moveSlider(ui, 15), label: '30-31 / 40쪽', standIns: [PAPER, PAPER], pages: [29, 30] },
  ])('$name shows its label and blank paper of its pages at once, never the spread before', async ({ go, label, standIns, pages }) => {
    const ui = await openAt(40, 11);
    expect(ui.shown()).toEqual([11, 12]);
    const release = ui.hold();
    const jump = go(ui);
    expect([ui.label(), ui.shown(), ui.standIns()]).toEqual([label, [null, null], standIns]);
    release();
    await jump;
    await settle();
    expect([ui.shown(), ui.standIns()]).toEqual([pages, [NONE, NONE]]);
  });

  it('a page whose thumbnail the overview keeps shows the thumbnail until it is drawn', async () => {
    const ui = await openAt(40, 11);
    press('KeyO');
    const near = FakeIntersectionObserver.all.find((observer) => observer.margin !== undefined && observer.observed.has(cell(6)))!;
    near.report([[cell(7), true]]);
    await vi.waitFor(() => expect(cell(7).querySelectorAll('canvas')).toHaveLength(2));
    const release = ui.hold();
    press('ArrowRight');
    press('Enter');
    // Pages 13 and 14: the thumbnails of the renderer above are 70 × 100.
    expect([ui.label(), ui.shown(), ui.standIns()]).toEqual(['14-15 / 40쪽', [null, null], ['70×100', '70×100']]);
    release();
    await settle();
    await settle();
    expect([ui.shown(), ui.standIns()]).toEqual([[13, 14], [NONE, NONE]]);
  });

  it('closing the reader during a jump leaves nothing on either side', async () => {
    const ui = await openAt(40, 11);
    const release = ui.hold();
    void ui.reader.goToSpread(3);
    ui.reader.close();
    expect([ui.shown(), ui.standIns()]).toEqual([[null, null], [NONE, NONE]]);
    release();
  });

  type UI = Awaited<ReturnType<typeof openAt>>;
  async function openAt(pageCount: number, lastPage: number) {
    const ui = setUp({ books: [fakeBook('/b.pdf', pageCount)], records: [record('/b.pdf', { lastPage })] });
    await ui.reader.open('/b.pdf');
    return ui;
  }
  async function moveSlider(ui: UI, spread: number) {
    ui.slider().value = String(spread);
    ui.slider().dispatchEvent(new Event('change'));
  }
  function press(code: string) {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true }));
  }
  const cell = (spread: number) => document.querySelector<HTMLElement>(`[data-spread="${spread}"]`)!;
});

describe('reader helpers', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', '⌃⌘F: 전체 화면'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'F11: 전체 화면'],
  ])('hint for %s', (userAgent, ending) => {
    expect(hintText(userAgent).endsWith(ending)).toBe(true);
    expect(hintText(userAgent).split('    ')).toHaveLength(7);
    expect(hintText(userAgent)).toContain('    O: 쪽 모아 보기    G: 쪽 번호로 가기    T: 차례    ');
  });
});
