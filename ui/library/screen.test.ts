import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeIntersectionObserver } from '../fake-intersection-observer';
import type { CoverEntry } from './covers';
import { type BookRecord, newBookRecord } from './library';
import { LIBRARY_MARKUP } from './library-markup';
import {
  BLOCK_ROWS,
  DEFAULT_COVER_ASPECT,
  FIRST_BUILT_BLOCKS,
  LibraryScreen,
  type ScreenCovers,
  type ScreenLibrary,
  type ShelfChoice,
  coverInitial,
  placeChildren,
  progressPercent,
  shelfColumns,
  shelfCount,
} from './screen';


class FakeStore implements ScreenLibrary {
  list: BookRecord[] = [];
  last: BookRecord | undefined;
  booksCalls = 0;
  #listeners: (() => void)[] = [];
  books(): BookRecord[] {
    this.booksCalls += 1;
    return [...this.list];
  }
  lastBook(): BookRecord | undefined {
    return this.last;
  }
  subscribe(listener: () => void): () => void {
    this.#listeners.push(listener);
    return () => {};
  }
  change(): void {
    for (const listener of this.#listeners) listener();
  }
}

// Answers with the entry set for a path ("loading" otherwise) and records what was asked, in order.
class FakeCovers implements ScreenCovers {
  entries = new Map<string, CoverEntry>();
  asked: string[] = [];
  preferred: string[][] = [];
  kept: string[][] = [];
  get(book: BookRecord): CoverEntry {
    this.asked.push(book.path);
    return this.entries.get(book.path) ?? { status: 'loading' };
  }
  prefer(paths: readonly string[]): void {
    this.preferred.push([...paths]);
  }
  keepImagesOf(paths: readonly string[]): void {
    this.kept.push([...paths]);
  }
}

// Stands in for the page's resize observer: `resize` reports a new width to every observer made so far.
class FakeResizeObserver {
  static all: FakeResizeObserver[] = [];
  static width = 0;
  readonly #callback: ResizeObserverCallback;
  constructor(callback: ResizeObserverCallback) {
    this.#callback = callback;
    FakeResizeObserver.all.push(this);
  }
  observe(): void {}
  disconnect(): void {}
  report(): void {
    const entry = { contentRect: { width: FakeResizeObserver.width } } as ResizeObserverEntry;
    this.#callback([entry], this as unknown as ResizeObserver);
  }
  static resize(width: number): void {
    FakeResizeObserver.width = width;
    for (const observer of FakeResizeObserver.all) observer.report();
  }
}
vi.stubGlobal('ResizeObserver', FakeResizeObserver);

vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);

let root: HTMLElement;
let store: FakeStore;
let covers: FakeCovers;
let opened: string[];
let removed: string[];

function view(): HTMLElement {
  document.body.innerHTML = LIBRARY_MARKUP;
  return document.querySelector<HTMLElement>('[data-view="library"]')!;
}

function screen(): LibraryScreen {
  return new LibraryScreen({
    root,
    store,
    covers,
    onOpen: (path) => opened.push(path),
    onRemove: (path) => removed.push(path),
  });
}

function book(path: string, fields: Partial<BookRecord> = {}): BookRecord {
  return { ...newBookRecord(path, 1), ...fields };
}

const $ = (selector: string) => root.querySelector<HTMLElement>(selector)!;
const $$ = (selector: string) => [...root.querySelectorAll<HTMLElement>(selector)];
const texts = (selector: string) => $$(selector).map((element) => element.textContent);
const visible = (selector: string) => !$(selector).hidden;

beforeEach(() => {
  root = view();
  store = new FakeStore();
  covers = new FakeCovers();
  FakeResizeObserver.all = [];
  FakeResizeObserver.width = 0;
  FakeIntersectionObserver.all = [];
  opened = [];
  removed = [];
});

describe('construction', () => {
  it.each(['[data-continue]', '[data-shelf]', '[data-book-grid]', '[data-book-count]', '[data-empty]'])(
    'fails naming %s when it is missing',
    (selector) => {
      $(selector).remove();
      expect(() => screen()).toThrow(`화면 요소가 없습니다: ${selector}`);
    },
  );

  it('starts with every dynamic part hidden', () => {
    screen();
    expect([visible('[data-continue]'), visible('[data-shelf]'), visible('[data-empty]')]).toEqual([false, false, false]);
  });
});

describe('render', () => {
  it('shows only the empty state for an empty library', () => {
    screen().render();
    expect([visible('[data-continue]'), visible('[data-shelf]'), visible('[data-empty]')]).toEqual([false, false, true]);
    expect($$('.book-card')).toHaveLength(0);
  });

  it('shows a never-opened book on the shelf with "1권" and no continue-reading', () => {
    store.list = [book('/a/새 책.pdf', { pageCount: 12 })];
    screen().render();
    expect([visible('[data-continue]'), visible('[data-shelf]'), visible('[data-empty]')]).toEqual([false, true, false]);
    expect($('[data-book-count]').textContent).toBe('1권');
    expect(texts('.book-title')).toEqual(['새 책']);
    expect(texts('.book-meta')).toEqual(['새 책 · 12쪽']);
    expect($('.progress-fill').style.width).toBe('0%');
  });

  it('builds a card of open button and remove button for every book, in reading order', () => {
    store.list = [book('/x/First.pdf'), book('/x/Second.pdf')];
    screen().render();
    const cards = $$('[data-book-grid] > li.shelf-block > ul.shelf-cards > li.book-card');
    expect(cards).toHaveLength(2);
    const [open, remove] = [...cards[0].children] as HTMLButtonElement[];
    expect(open.className).toBe('book-open');
    expect(open.title).toBe('/x/First.pdf');
    expect([...open.children].map((child) => child.className)).toEqual(['cover', 'progress', 'book-title', 'book-meta']);
    expect(remove.className).toBe('book-remove');
    expect(remove.getAttribute('aria-label')).toBe('First 서재에서 빼기');
    expect(remove.title).toBe('서재에서 빼기 (파일은 지우지 않아요)');
    expect($('.progress').getAttribute('aria-hidden')).toBe('true');
    expect(texts('.book-title')).toEqual(['First', 'Second']);
  });

  it.each<[number, number, number[]]>([
    [0, 10, [4, 4, 2]],
    [172 * 3 - 24, 25, [12, 12, 1]],
    [172 * 3 - 25, 25, [8, 8, 8, 1]],
  ])('puts the cards of a shelf %d px wide in blocks of four whole rows (%d books)', (width, count, sizes) => {
    store.list = Array.from({ length: count }, (_, index) => book(`/n/${index}.pdf`));
    const library = screen();
    library.render();
    FakeResizeObserver.resize(width);
    const blocks = $$('[data-book-grid] > .shelf-block');
    expect(blocks.map((block) => block.querySelectorAll('.book-card').length)).toEqual(sizes);
    expect(blocks.every((block) => block.getAttribute('role') === 'none')).toBe(true);
    expect($('[data-book-grid]').style.getPropertyValue('--shelf-columns')).toBe(String(sizes[0] / BLOCK_ROWS));
    expect(texts('.book-title')).toEqual(store.list.map((_, index) => String(index)));
  });

  it('moves the covers of the blocks that come into the window ahead, and watches only blocks on the shelf', () => {
    store.list = Array.from({ length: 10 }, (_, index) => book(`/n/${index}.pdf`));
    const library = screen();
    library.render();
    const blocks = $$('[data-book-grid] > .shelf-block');
    const observer = FakeIntersectionObserver.last;
    expect([...observer.observed]).toEqual(blocks);
    observer.report([[blocks[0], false], [blocks[1], true], [blocks[2], true]]);
    observer.report([[blocks[1], false]]);
    expect(covers.preferred).toEqual([['/n/4.pdf', '/n/5.pdf', '/n/6.pdf', '/n/7.pdf', '/n/8.pdf', '/n/9.pdf']]);
    store.list = store.list.slice(0, 5);
    library.render();
    expect([...observer.observed]).toEqual(blocks.slice(0, 2));
  });

  describe('a long shelf', () => {
    // Two columns: blocks of eight cards; 50 books make six full blocks and one of two.
    let library: LibraryScreen;
    function longShelf(): HTMLElement[] {
      store.list = Array.from({ length: 50 }, (_, index) => book(`/n/${index}.pdf`));
      library = screen();
      library.render();
      FakeResizeObserver.resize(172 * 2 - 24);
      return $$('[data-book-grid] > .shelf-block');
    }
    const cardCounts = (blocks: HTMLElement[]) => blocks.map((block) => block.querySelectorAll('.book-card').length);
    const nearWindow = () => FakeIntersectionObserver.all.find((observer) => observer.margin !== undefined)!;

    it('builds the cards of the first blocks only, asks for every cover in screen order and keeps the room of the rest', () => {
      const blocks = longShelf();
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 0, 0, 0]);
      expect(FIRST_BUILT_BLOCKS).toBe(4);
      expect(new Set(covers.asked)).toEqual(new Set(store.list.map((record) => record.path)));
      expect(covers.asked.slice(0, 50)).toEqual(store.list.map((record) => record.path));
      const rowHeight = 148 / DEFAULT_COVER_ASPECT + 70 + 32;
      expect(blocks.map((block) => block.style.minHeight)).toEqual([
        ...['', '', '', ''],
        ...[1, 2].map(() => `${4 * rowHeight - 32}px`),
        `${rowHeight - 32}px`,
      ]);
      expect([...nearWindow().observed]).toEqual(blocks);
    });

    it('builds a block that comes near the window, and the blocks beside a focused card', () => {
      const blocks = longShelf();
      nearWindow().report([[blocks[5], true]]);
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 0, 8, 0]);
      expect(blocks[5].style.minHeight).toBe('');
      expect(texts('.shelf-block:nth-child(6) .book-title')).toEqual(['40', '41', '42', '43', '44', '45', '46', '47']);
      blocks[5].querySelector<HTMLElement>('.book-open')!.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 8, 8, 2]);
    });

    it('takes down a block gone far from the window, keeping its room, and builds it again when it comes near; not the first blocks nor one that holds the focus', () => {
      for (let index = 32; index < 40; index += 1) covers.entries.set(`/n/${index}.pdf`, { status: 'ready', url: `blob:${index}` });
      const blocks = longShelf();
      nearWindow().report([[blocks[0], true], [blocks[4], true], [blocks[5], true]]);
      const images = [...blocks[4].querySelectorAll('img')];
      expect(images).toHaveLength(8);
      blocks[5].querySelector<HTMLElement>('.book-open')!.focus();
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 8, 8, 2]);
      nearWindow().report([[blocks[0], false], [blocks[4], false], [blocks[5], false]]);
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 0, 8, 2]);
      expect(blocks[4].style.minHeight).toMatch(/^\d+(\.\d+)?px$/);
      expect(images.every((image) => !image.hasAttribute('src'))).toBe(true);
      // A cover that arrives for a book of the block taken down reaches no card.
      const asked = covers.asked.length;
      library.updateCover(store.list[32].path);
      expect(covers.asked).toHaveLength(asked);
      nearWindow().report([[blocks[4], true]]);
      expect(cardCounts(blocks)).toEqual([8, 8, 8, 8, 8, 8, 2]);
      expect(blocks[4].style.minHeight).toBe('');
      expect(texts('.shelf-block:nth-child(5) .book-title')).toEqual(['32', '33', '34', '35', '36', '37', '38', '39']);
    });

    it('keeps the images of the books near the window and of continue-reading only, once the observer has said which', () => {
      const blocks = longShelf();
      store.last = store.list[20];
      library.render();
      const paths = (from: number, to: number) => store.list.slice(from, to).map((record) => record.path);
      expect(covers.kept).toEqual([]);
      nearWindow().report([[blocks[0], true], [blocks[1], true]]);
      expect(covers.kept.at(-1)).toEqual([store.last!.path, ...paths(0, 16)]);
      nearWindow().report([[blocks[0], false], [blocks[5], true]]);
      expect(covers.kept.at(-1)).toEqual([store.last!.path, ...paths(8, 16), ...paths(40, 48)]);
      // The books that move into a near block are near now.
      store.list = store.list.slice(8);
      library.render();
      expect(covers.kept.at(-1)).toEqual([store.last!.path, ...paths(8, 16), ...paths(40, 48)]);
    });

    it('keeps what was near while it is hidden: the observer finds nothing near a hidden screen', () => {
      const blocks = longShelf();
      nearWindow().report([[blocks[0], true]]);
      const kept = covers.kept.length;
      library.hide();
      nearWindow().report([[blocks[0], false]]);
      expect(covers.kept).toHaveLength(kept);
      library.show();
      expect(covers.kept.at(-1)).toEqual(store.list.slice(0, 8).map((record) => record.path));
    });

    it('keeps a built block built when the books move between blocks', () => {
      const blocks = longShelf();
      nearWindow().report([[blocks[5], true]]);
      store.list = store.list.slice(8);
      library.render();
      expect(cardCounts($$('[data-book-grid] > .shelf-block'))).toEqual([8, 8, 8, 8, 0, 2]);
    });
  });

  it.each([
    [0, 1],
    [147, 1],
    [148, 1],
    [319, 1],
    [320, 2],
    [1520, 8],
  ])('fits %d px of shelf into %d columns', (width, columns) => {
    expect(shelfColumns(width)).toBe(columns);
  });

  it('fills continue-reading with the last book, which also keeps its card', () => {
    const read = book('/b/Read.pdf', { lastOpenedAt: 5, pageCount: 240, lastPage: 119, pageAspect: 1.4 });
    store.list = [read, book('/b/Other.pdf')];
    store.last = read;
    screen().render();

    expect(visible('[data-continue]')).toBe(true);
    const [cover, body] = [...$('[data-continue]').children] as HTMLElement[];
    expect(cover.className).toBe('continue-cover');
    expect(cover.getAttribute('aria-label')).toBe('Read 이어 읽기');
    expect(body.className).toBe('continue-body');
    expect([...body.children].map((child) => [child.tagName, child.className, child.textContent])).toEqual([
      ['P', 'continue-eyebrow', '이어 읽기'],
      ['H2', 'continue-title', 'Read'],
      ['SPAN', 'progress', ''],
      ['P', 'continue-meta', '120 / 240쪽 · 50%'],
      ['BUTTON', 'button button-primary continue-action', '이어 읽기'],
    ]);
    expect(texts('.book-title')).toEqual(['Read', 'Other']);
  });

  it('asks for covers in screen order: continue-reading first, then the shelf', () => {
    const read = book('/r.pdf', { lastOpenedAt: 5 });
    store.list = [read, book('/n1.pdf'), book('/n2.pdf')];
    store.last = read;
    screen().render();
    expect(covers.asked).toEqual(['/r.pdf', '/r.pdf', '/n1.pdf', '/n2.pdf']);
  });

  it('empties the continue-reading section when there is no last book any more', () => {
    const read = book('/r.pdf', { lastOpenedAt: 5 });
    store.list = [read];
    store.last = read;
    const library = screen();
    library.render();
    store.last = undefined;
    library.render();
    expect(visible('[data-continue]')).toBe(false);
    expect($('[data-continue]').childElementCount).toBe(0);
  });

  it.each<[string, number | null, string]>([
    ['the page shape', 1.5, '1.5 / 1'],
    ['0.72 without a page shape', null, '0.72 / 1'],
    // A page half a point wide would make a frame hundreds of thousands of pixels high.
    ['1:2 for a page thinner than that', 0.5 / 842, '0.5 / 1'],
    ['2:1 for a page wider than that', 842 / 0.5, '2 / 1'],
  ])('gives the cover frame %s', (_name, pageAspect, ratio) => {
    store.list = [book('/a.pdf', { pageAspect })];
    screen().render();
    expect($('.cover').style.aspectRatio).toBe(ratio);
  });

  it('puts titles on screen as text', () => {
    store.list = [book('/a.pdf', { title: '<img src=x onerror=alert(1)>' })];
    screen().render();
    expect($('.book-title').textContent).toBe('<img src=x onerror=alert(1)>');
    expect($$('.book-title img')).toHaveLength(0);
  });
});

describe('actions', () => {
  beforeEach(() => {
    const read = book('/r.pdf', { lastOpenedAt: 5 });
    store.list = [read, book('/n.pdf')];
    store.last = read;
    screen().render();
  });

  it.each([
    ['the continue cover', '.continue-cover', 0, '/r.pdf'],
    ['the continue button', '.continue-action', 0, '/r.pdf'],
    ['a card', '.book-open', 1, '/n.pdf'],
  ])('opens the book from %s', (_name, selector, index, path) => {
    $$(selector)[index].click();
    expect(opened).toEqual([path]);
    expect(removed).toEqual([]);
  });

  it('removes with the remove button without opening', () => {
    const clicks: string[] = [];
    root.addEventListener('click', () => clicks.push('view'));
    $$('.book-remove')[1].click();
    expect(removed).toEqual(['/n.pdf']);
    expect(opened).toEqual([]);
    expect(clicks).toEqual([]);
  });
});

describe('cover slots', () => {
  it.each<[string, CoverEntry, string, string]>([
    ['loading', { status: 'loading' }, '새 책 · 8쪽', 'cover-initial'],
    ['ready', { status: 'ready', url: 'blob:app://localhost/1' }, '새 책 · 8쪽', 'cover-image'],
    ['missing', { status: 'missing' }, '파일을 찾을 수 없어요', 'cover-initial'],
    ['failed', { status: 'failed' }, '새 책 · 8쪽', 'cover-initial'],
  ])('shows a %s cover', (status, entry, meta, child) => {
    covers.entries.set('/a/Book.pdf', entry);
    store.list = [book('/a/Book.pdf', { pageCount: 8 })];
    screen().render();
    const frame = $('.cover');
    expect(frame.dataset.state).toBe(status);
    expect($('.book-meta').textContent).toBe(meta);
    expect([...frame.children].map((element) => element.className)).toEqual([child]);
    if (status === 'ready') {
      const image = frame.firstElementChild as HTMLImageElement;
      expect([image.getAttribute('src'), image.alt, image.decoding]).toEqual([entry.url, '', 'async']);
    } else {
      expect(frame.textContent).toBe('B');
    }
  });

  it('changes both places of the last book together, and only them, when its cover arrives', () => {
    const read = book('/r.pdf', { lastOpenedAt: 5, pageCount: 3 });
    store.list = [read, book('/n.pdf')];
    store.last = read;
    const library = screen();
    library.render();
    const otherFrame = $$('.cover')[2];
    covers.asked = [];

    covers.entries.set('/r.pdf', { status: 'ready', url: 'blob:1' });
    library.updateCover('/r.pdf');

    expect($$('.cover').map((frame) => frame.dataset.state)).toEqual(['ready', 'ready', 'loading']);
    expect($$('.cover-image').map((image) => image.getAttribute('src'))).toEqual(['blob:1', 'blob:1']);
    expect(covers.asked).toEqual(['/r.pdf', '/r.pdf']);
    expect($$('.cover')[2]).toBe(otherFrame);
    expect(store.booksCalls).toBe(1);
  });

  it('shows a missing file in both places and keeps the book on the shelf', () => {
    const read = book('/r.pdf', { lastOpenedAt: 5, pageCount: 3 });
    store.list = [read];
    store.last = read;
    const library = screen();
    library.render();
    covers.entries.set('/r.pdf', { status: 'missing' });
    library.updateCover('/r.pdf');
    expect([...texts('.continue-meta'), ...texts('.book-meta')]).toEqual(['파일을 찾을 수 없어요', '파일을 찾을 수 없어요']);
    expect($$('.cover').map((frame) => frame.dataset.state)).toEqual(['missing', 'missing']);
  });

  it('reuses the image already in the frame for a new cover', () => {
    store.list = [book('/a.pdf')];
    covers.entries.set('/a.pdf', { status: 'ready', url: 'blob:1' });
    const library = screen();
    library.render();
    const image = $('.cover-image');
    covers.entries.set('/a.pdf', { status: 'ready', url: 'blob:2' });
    library.updateCover('/a.pdf');
    expect($('.cover-image')).toBe(image);
    expect(image.getAttribute('src')).toBe('blob:2');
  });

  it('takes the source off an image it replaces with the initial (a released cover), so that its picture goes at once', () => {
    store.list = [book('/a.pdf')];
    covers.entries.set('/a.pdf', { status: 'ready', url: 'blob:1' });
    const library = screen();
    library.render();
    const image = $('.cover-image') as HTMLImageElement;
    covers.entries.set('/a.pdf', { status: 'ready' });
    library.updateCover('/a.pdf');
    expect(image.hasAttribute('src')).toBe(false);
    expect($('.cover').textContent).toBe('a');
  });

  it('finds the slots of a path by its pathKey and ignores unknown paths', () => {
    store.list = [book('C:/Books/A.pdf')];
    const library = screen();
    library.render();
    covers.entries.set('C:/Books/A.pdf', { status: 'missing' });
    library.updateCover('/elsewhere.pdf');
    expect($('.cover').dataset.state).toBe('loading');
    library.updateCover('c:\\books\\a.PDF');
    expect($('.cover').dataset.state).toBe('missing');
  });

  it('forgets the slots of a book that left the shelf', () => {
    store.list = [book('/a.pdf'), book('/b.pdf')];
    const library = screen();
    library.render();
    const oldFrame = $('.cover');
    store.list = store.list.slice(1);
    library.render();
    covers.entries.set('/a.pdf', { status: 'missing' });
    covers.asked = [];
    library.updateCover('/a.pdf');
    expect(covers.asked).toEqual([]);
    expect(oldFrame.dataset.state).toBe('loading');
  });
});

describe('progress and initials', () => {
  it.each<[string, Partial<BookRecord>, number]>([
    ['never opened', { pageCount: 100, lastPage: 50 }, 0],
    ['opened on its first page', { lastOpenedAt: 1, pageCount: 100, lastPage: 0 }, 2],
    ['opened, page count unknown', { lastOpenedAt: 1, pageCount: null }, 2],
    ['opened, page count zero', { lastOpenedAt: 1, pageCount: 0 }, 2],
    ['opened halfway', { lastOpenedAt: 1, pageCount: 101, lastPage: 50 }, 50],
    ['opened on its last page', { lastOpenedAt: 1, pageCount: 10, lastPage: 9 }, 100],
    ['finished on an early page', { lastOpenedAt: 1, finishedAt: 2, pageCount: 10, lastPage: 0 }, 100],
    ['finished, never marked opened', { finishedAt: 2 }, 100],
  ])('fills the bar of a book %s', (_name, fields, percent) => {
    expect(progressPercent(book('/a.pdf', fields))).toBe(percent);
  });

  it('draws the bar when rendering, not when a slot refreshes', () => {
    const read = book('/a.pdf', { lastOpenedAt: 1, pageCount: 5, lastPage: 4 });
    store.list = [read];
    const library = screen();
    library.render();
    read.lastPage = 0;
    library.updateCover('/a.pdf');
    expect($('.progress-fill').style.width).toBe('100%');
    library.render();
    expect($('.progress-fill').style.width).toBe('2%');
  });

  it.each([
    ['', ''],
    ['abc', 'a'],
    ['한국사', '한'],
    ['𝄞 music', '𝄞'],
    ['😀 emoji', '😀'],
  ])('takes the whole first character of %j', (title, initial) => {
    expect(coverInitial(title)).toBe(initial);
  });
});

describe('show, hide and store changes', () => {
  it('renders on show only when something changed', () => {
    const library = screen();
    library.show();
    library.show();
    expect(store.booksCalls).toBe(1);
    expect(root.hidden).toBe(false);
  });

  it('renders at once on a change while visible', () => {
    const library = screen();
    library.show();
    store.list = [book('/a.pdf')];
    store.change();
    expect(store.booksCalls).toBe(2);
    expect($$('.book-card')).toHaveLength(1);
  });

  it('renders once on the next show after changes while hidden', () => {
    const library = screen();
    library.show();
    library.hide();
    expect(root.hidden).toBe(true);
    store.list = [book('/a.pdf')];
    store.change();
    store.change();
    expect(store.booksCalls).toBe(1);
    library.show();
    expect(store.booksCalls).toBe(2);
    expect($$('.book-card')).toHaveLength(1);
  });
});

describe('renders after a change', () => {
  // The same library rendered once by a screen of its own.
  function renderedAfresh(): string {
    const holder = document.createElement('div');
    holder.innerHTML = LIBRARY_MARKUP;
    const freshRoot = holder.firstElementChild as HTMLElement;
    new LibraryScreen({ root: freshRoot, store, covers, onOpen: () => {}, onRemove: () => {} }).render();
    // The shelf's width as the page would report it after the render.
    FakeResizeObserver.all.pop()!.report();
    return freshRoot.innerHTML;
  }

  const a = () => store.list.find((record) => record.path === '/a.pdf')!;
  const c = () => store.list.find((record) => record.path === '/c.pdf')!;
  type Step = [string, (library: LibraryScreen) => void];
  const steps: Step[] = [
    ['nothing changed', (library) => library.render()],
    [
      'a cover arrives',
      (library) => {
        covers.entries.set('/b.pdf', { status: 'ready', url: 'blob:b' });
        library.updateCover('/b.pdf');
      },
    ],
    [
      'a page count is filled in',
      () => {
        Object.assign(c(), { pageCount: 120, pageAspect: 1.3 });
        store.change();
      },
    ],
    [
      'a book is read and heads the shelf',
      () => {
        Object.assign(a(), { lastOpenedAt: 9, lastPage: 10, pageCount: 40 });
        store.list = [a(), ...store.list.filter((record) => record !== a())];
        store.last = a();
        store.change();
      },
    ],
    [
      "the last book's cover arrives",
      (library) => {
        covers.entries.set('/a.pdf', { status: 'ready', url: 'blob:a' });
        library.updateCover('/a.pdf');
      },
    ],
    [
      'the last book is read further',
      () => {
        a().lastPage = 20;
        store.change();
      },
    ],
    [
      'a book is removed',
      () => {
        store.list = store.list.filter((record) => record.path !== '/b.pdf');
        store.change();
      },
    ],
    [
      'a book is added',
      () => {
        store.list = [book('/e.pdf'), ...store.list];
        store.change();
      },
    ],
    ['the window widens to two columns', () => FakeResizeObserver.resize(400)],
    [
      'more books are added',
      () => {
        store.list = [...store.list, ...['/f.pdf', '/g.pdf', '/h.pdf', '/i.pdf', '/j.pdf'].map((path) => book(path))];
        store.change();
      },
    ],
    ['the window narrows to one column', () => FakeResizeObserver.resize(200)],
    [
      'a file is found missing',
      (library) => {
        covers.entries.set('/d.pdf', { status: 'missing' });
        library.updateCover('/d.pdf');
      },
    ],
    [
      'a cover is forgotten and the screen rendered',
      (library) => {
        covers.entries.delete('/a.pdf');
        library.render();
      },
    ],
    [
      'there is no last book any more',
      () => {
        store.last = undefined;
        store.change();
      },
    ],
    [
      'the library is emptied',
      () => {
        store.list = [];
        store.change();
      },
    ],
  ];

  it('shows after every change exactly what a fresh render shows', () => {
    store.list = ['/a.pdf', '/b.pdf', '/c.pdf', '/d.pdf'].map((path) => book(path));
    const library = screen();
    library.show();
    for (const [change, apply] of steps) {
      apply(library);
      expect(root.innerHTML, change).toBe(renderedAfresh());
    }
  });

  it('keeps every card, changing the card of a changed book in place', () => {
    store.list = ['/a.pdf', '/b.pdf', '/c.pdf'].map((path) => book(path));
    const library = screen();
    library.show();
    const cards = $$('.book-card');
    store.list[1].pageCount = 7;
    store.list[1].pageAspect = 1.5;
    store.change();
    expect($$('.book-card')).toEqual(cards);
    expect(texts('.book-meta')).toEqual(['새 책', '새 책 · 7쪽', '새 책']);
    expect($$('.cover')[1].style.aspectRatio).toBe('1.5 / 1');
  });

  it.each<[string, string, string]>([
    ['kept as they are', 'abc', 'abc'],
    ['reordered', 'abc', 'cab'],
    ['one removed', 'abcd', 'abd'],
    ['one added in the middle', 'abd', 'abcd'],
    ['all replaced', 'ab', 'xy'],
  ])('places children %s', (_, before, after) => {
    const parent = document.createElement('ul');
    const made = new Map([...'abcdxy'].map((name) => [name, document.createElement('li')]));
    for (const [name, item] of made) item.id = name;
    parent.append(...[...before].map((name) => made.get(name)!));
    placeChildren(parent, [...after].map((name) => made.get(name)!));
    expect([...parent.children].map((item) => item.id).join('')).toBe(after);
  });
});

describe('a shelf narrowed and ordered', () => {
  // Shows the books whose title holds `typed`, last first; records each call's `changed`.
  class FakeChoice implements ShelfChoice {
    typed = '';
    changes: boolean[] = [];
    outcome: [number, number][] = [];
    choose(books: readonly BookRecord[], changed: boolean): BookRecord[] {
      this.changes.push(changed);
      return books.filter((shown) => shown.title.includes(this.typed)).reverse();
    }
    shown(shownCount: number, total: number): void {
      this.outcome.push([shownCount, total]);
    }
    isNarrowed(): boolean {
      return this.typed !== '';
    }
  }

  let choice: FakeChoice;
  const narrowedScreen = () => new LibraryScreen({ root, store, covers, onOpen: () => {}, onRemove: () => {}, shelf: choice });

  beforeEach(() => {
    choice = new FakeChoice();
    store.list = Array.from({ length: 30 }, (_, index) => book(`/n/${index}.pdf`, { lastOpenedAt: index === 0 ? 5 : null }));
    store.last = store.list[0];
  });

  it.each<[number, number, boolean, string]>([
    [2048, 2048, false, '2048권'],
    [12, 2048, true, '12권 / 2,048권'],
    [0, 3, true, '0권 / 3권'],
  ])('counts %d of %d books (narrowed: %s) as "%s"', (shownCount, total, narrowed, text) => {
    expect(shelfCount(shownCount, total, narrowed)).toBe(text);
  });

  it('shows the chosen books in its order, the count of them and continue-reading as before', () => {
    const library = narrowedScreen();
    library.show();
    choice.typed = '1';
    library.showChoice();
    expect(texts('.book-title')).toEqual(['21', '19', '18', '17', '16', '15', '14', '13', '12', '11', '10', '1']);
    expect($('[data-book-count]').textContent).toBe('12권 / 30권');
    expect(visible('[data-continue]')).toBe(true);
    expect(choice.outcome.at(-1)).toEqual([12, 30]);
  });

  it('keeps the shelf shown, not the empty library, when nothing is chosen', () => {
    const library = narrowedScreen();
    library.show();
    choice.typed = '없는 책';
    library.showChoice();
    expect([visible('[data-continue]'), visible('[data-shelf]'), visible('[data-empty]')]).toEqual([true, true, false]);
    expect($$('.book-card')).toHaveLength(0);
    expect($('[data-book-count]').textContent).toBe('0권 / 30권');
  });

  it('tells the choice whether the library changed since it last chose', () => {
    const library = narrowedScreen();
    library.show();
    library.showChoice();
    store.change();
    library.render();
    expect(choice.changes).toEqual([true, false, true, false]);
  });

  it('shows a new choice from the shelf\'s start, whose covers go ahead', () => {
    const library = narrowedScreen();
    library.show();
    FakeResizeObserver.resize(172 * 2 - 24);
    const scroller = $('.library-main');
    scroller.scrollTop = 500;
    choice.typed = '2';
    library.showChoice();
    expect(scroller.scrollTop).toBe(0);
    expect(covers.preferred.at(-1)).toEqual(['/n/29.pdf', '/n/28.pdf', '/n/27.pdf', '/n/26.pdf', '/n/25.pdf', '/n/24.pdf', '/n/23.pdf', '/n/22.pdf', '/n/21.pdf', '/n/20.pdf', '/n/12.pdf', '/n/2.pdf']);
  });
});
