import { beforeEach, describe, expect, it } from 'vitest';
import { keyOwnerPerTest } from '../test-key-owner';
import { type BookRecord, type ShelfOrder, newBookRecord } from './library';
import { LIBRARY_MARKUP } from './library-markup';
import { ShelfFinder } from './shelf-finder';

const keys = keyOwnerPerTest();

const book = (path: string, title: string, fields: Partial<BookRecord> = {}): BookRecord => ({ ...newBookRecord(path, 0), title, ...fields });
// In reading order.
const BOOKS = [
  book('/책/역사/조선.pdf', '조선왕조실록', { lastOpenedAt: 9 }),
  book('/책/역사/한국사.pdf', '한국사 개론', { addedAt: 5 }),
  book('/책/과학/물리.pdf', '물리학의 역사', { addedAt: 3 }),
  book('/책/과학/화학.pdf', '화학 입문', { addedAt: 1 }),
];

let root: HTMLElement;
let order: ShelfOrder;
let changes: number;
let finder: ShelfFinder;
const $ = <T extends HTMLElement = HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
const field = () => $<HTMLInputElement>('[data-shelf-search-field]');
const folderList = () => $<HTMLSelectElement>('[data-shelf-folder] select');
const titles = (books: BookRecord[]) => books.map(({ title }) => title);

function type(text: string): void {
  field().value = text;
  field().dispatchEvent(new Event('input', { bubbles: true }));
}

/** Presses a key on the focused element (or the body); true when something used it. */
function press(init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event.defaultPrevented;
}

function choose(list: HTMLSelectElement, value: string): void {
  list.value = value;
  list.dispatchEvent(new Event('change', { bubbles: true }));
}

/** The shelf as the screen would show it after a change, and what the finder then shows. */
function shelf(changed = false): string[] {
  const shown = finder.choose(BOOKS, changed);
  finder.shown(shown.length, BOOKS.length);
  return titles(shown);
}

beforeEach(() => {
  document.body.innerHTML = LIBRARY_MARKUP;
  root = document.querySelector<HTMLElement>('[data-view="library"]')!;
  order = 'reading';
  changes = 0;
  finder = new ShelfFinder({
    root,
    keys: keys(),
    store: { shelfOrder: () => order, setShelfOrder: (chosen) => void (order = chosen) },
    onChange: () => (changes += 1),
  });
  shelf(true);
});

describe('ShelfFinder', () => {
  it('shows every book in reading order until something is typed or chosen', () => {
    expect(shelf()).toEqual(titles(BOOKS));
    expect(finder.isNarrowed()).toBe(false);
    expect([$('[data-shelf-search]').hidden, $('[data-shelf-tools]').hidden, $('[data-shelf-no-match]').hidden]).toEqual([false, false, true]);
  });

  it('hides the field and the lists while the library has no books', () => {
    finder.shown(0, 0);
    expect([$('[data-shelf-search]').hidden, $('[data-shelf-tools]').hidden, $('[data-shelf-no-match]').hidden]).toEqual([true, true, true]);
  });

  it('narrows the shelf as letters are typed, once per change of what is looked for', () => {
    type('ㅎ');
    expect(shelf()).toEqual(['한국사 개론', '물리학의 역사', '화학 입문']);
    type('ㅎㄱ');
    expect(shelf()).toEqual(['한국사 개론']);
    type('ㅎㄱ ');
    expect(changes).toBe(2);
    expect(finder.isNarrowed()).toBe(true);
  });

  it('says when nothing matches and clears what was typed from there', () => {
    type('세계사');
    expect(shelf()).toEqual([]);
    expect($('[data-shelf-no-match]').hidden).toBe(false);
    expect($('[data-shelf-no-match-text]').textContent).toBe('‘세계사’에 맞는 책이 없어요');
    $('[data-shelf-no-match-clear]').click();
    expect([field().value, document.activeElement === field()]).toEqual(['', true]);
    expect(shelf()).toEqual(titles(BOOKS));
    expect($('[data-shelf-no-match]').hidden).toBe(true);
  });

  it('lists the folders that hold books, and a folder narrows the shelf together with the typed text', () => {
    expect($('[data-shelf-folder]').hidden).toBe(false);
    expect([...folderList().options].map(({ text }) => text)).toEqual(['모든 폴더', '과학 · 2권', '역사 · 2권']);
    choose(folderList(), '/책/역사');
    expect(shelf()).toEqual(['조선왕조실록', '한국사 개론']);
    type('역사');
    expect(shelf()).toEqual([]);
    expect($('[data-shelf-no-match-text]').textContent).toBe('‘역사’에 맞는 책이 없어요');
    choose(folderList(), '');
    expect(shelf()).toEqual(['물리학의 역사']);
  });

  it('lets a folder go when its books have left the library, and hides a list of one folder', () => {
    choose(folderList(), '/책/과학');
    const left = BOOKS.slice(0, 2);
    expect(titles(finder.choose(left, true))).toEqual(titles(left));
    expect(finder.isNarrowed()).toBe(false);
    expect($('[data-shelf-folder]').hidden).toBe(true);
  });

  it('keeps the order chosen in the library and shows the shelf in it', () => {
    const orderList = $<HTMLSelectElement>('[data-shelf-order] select');
    expect(orderList.value).toBe('reading');
    choose(orderList, 'title');
    expect(order).toBe('title');
    expect(shelf(true)).toEqual(['물리학의 역사', '조선왕조실록', '한국사 개론', '화학 입문']);
    order = 'added';
    expect(shelf(true)).toEqual(['한국사 개론', '물리학의 역사', '화학 입문', '조선왕조실록']);
    expect(orderList.value).toBe('added');
  });
});

describe('the keys of the search field', () => {
  it.each<[string, KeyboardEventInit]>([
    ['Ctrl+F', { code: 'KeyF', key: 'f', ctrlKey: true }],
    ['Cmd+F', { code: 'KeyF', key: 'f', metaKey: true }],
    ['/', { code: 'Slash', key: '/' }],
  ])('%s on the library screen brings the focus to the field, with what was typed selected', (_, init) => {
    type('한국');
    expect(press(init)).toBe(true);
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, 2]);
  });

  it.each<[string, () => void]>([
    ['the library screen is hidden', () => (root.hidden = true)],
    ['the library has no books', () => finder.shown(0, 0)],
  ])('/ does nothing while %s', (_, setUp) => {
    setUp();
    expect(press({ code: 'Slash', key: '/' })).toBe(false);
    expect(document.activeElement).not.toBe(field());
  });

  it('Escape empties the field, then leaves it; the screen gets its keys back', () => {
    field().focus();
    type('한국');
    expect(keys().isCovered()).toBe(true);
    expect(press({ code: 'Escape', key: 'Escape' })).toBe(true);
    expect([field().value, document.activeElement === field(), changes]).toEqual(['', true, 2]);
    expect(press({ code: 'Escape', key: 'Escape' })).toBe(true);
    expect(document.activeElement).not.toBe(field());
    expect(keys().isCovered()).toBe(false);
  });

  it('Escape on the screen empties a field left with text in it, and leaves the focus where it is', () => {
    type('한국');
    expect(press({ code: 'Escape', key: 'Escape' })).toBe(true);
    expect([field().value, document.activeElement === field()]).toEqual(['', false]);
    expect(press({ code: 'Escape', key: 'Escape' })).toBe(false);
  });

  it('leaves typing, the caret keys and Tab to the field', () => {
    field().focus();
    for (const init of [{ key: '/', code: 'Slash' }, { key: 'ㅎ', code: 'KeyG' }, { key: 'ArrowLeft', code: 'ArrowLeft' }, { key: 'Tab', code: 'Tab' }]) {
      expect(press(init)).toBe(false);
    }
  });
});
