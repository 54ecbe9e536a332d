// library/shelf-finder.ts — what narrows and orders the shelf: the search field in the bar ("책 찾기"),
// the folder list and the order chosen. The field takes the keys while it has the focus; Ctrl or Cmd
// + F and / on the library screen bring the focus to it, and Escape empties it, then leaves it. The
// order is kept in the library; the typed text and the folder last for the run.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';
import { type BookQuery, BookSearch, bookQuery } from './book-search';
import { type ShelfFolder, isInFolder, shelfFolders } from './folders';
import { type BookRecord, type ShelfOrder, isShelfOrder } from './library';
import { orderBooks } from './shelf-order';

/** The part of the library store the finder reads and changes. */
export interface FinderLibrary {
  shelfOrder(): ShelfOrder;
  setShelfOrder(order: ShelfOrder): void;
}

export interface ShelfFinderOptions {
  /** The library screen: holds the field, the folder and order lists and the no-match message. */
  root: HTMLElement;
  store: FinderLibrary;
  keys: KeyOwner;
  /** The shelf is to be shown again: what was typed or chosen changed. */
  onChange: () => void;
}

const ALL_FOLDERS = '';

/** The text of the folder list's entry. */
export function folderOptionText({ label, count }: ShelfFolder): string {
  return `${label} · ${count.toLocaleString('ko-KR')}권`;
}

export class ShelfFinder implements Surface {
  readonly #screen: HTMLElement;
  readonly #search: HTMLElement;
  readonly #field: HTMLInputElement;
  readonly #clear: HTMLButtonElement;
  readonly #tools: HTMLElement;
  readonly #folderChoice: HTMLElement;
  readonly #folderList: HTMLSelectElement;
  readonly #orderList: HTMLSelectElement;
  readonly #noMatch: HTMLElement;
  readonly #noMatchText: HTMLElement;
  readonly #store: FinderLibrary;
  readonly #onChange: () => void;
  readonly #matcher = new BookSearch();
  #query: BookQuery = bookQuery('');
  #folder: string | null = null;
  #folders: ShelfFolder[] = [];
  // All books in the chosen order, and those of them in the chosen folder, as of the last choice.
  #ordered: BookRecord[] = [];
  #inFolder: BookRecord[] = [];
  #orderedBy: ShelfOrder | undefined;

  constructor({ root, store, keys, onChange }: ShelfFinderOptions) {
    this.#screen = root;
    this.#search = requireElement(root, '[data-shelf-search]');
    this.#field = requireElement(root, '[data-shelf-search-field]', 'field');
    this.#clear = requireElement(root, '[data-shelf-search-clear]', 'button');
    this.#tools = requireElement(root, '[data-shelf-tools]');
    this.#folderChoice = requireElement(root, '[data-shelf-folder]');
    this.#folderList = requireElement(root, '[data-shelf-folder] select', 'select');
    this.#orderList = requireElement(root, '[data-shelf-order] select', 'select');
    this.#noMatch = requireElement(root, '[data-shelf-no-match]');
    this.#noMatchText = requireElement(root, '[data-shelf-no-match-text]');
    this.#store = store;
    this.#onChange = onChange;

    this.#field.addEventListener('input', () => this.#setQuery(this.#field.value));
    this.#field.addEventListener('focus', () => keys.opened(this));
    this.#field.addEventListener('blur', () => keys.closed(this));
    this.#clear.addEventListener('click', () => this.#clearQuery());
    requireElement(root, '[data-shelf-no-match-clear]', 'button').addEventListener('click', () => this.#clearQuery());
    this.#folderList.addEventListener('change', () => {
      this.#folder = this.#folderList.value === ALL_FOLDERS ? null : this.#folderList.value;
      this.#inFolder = this.#folderBooks();
      this.#onChange();
    });
    this.#orderList.addEventListener('change', () => {
      if (isShelfOrder(this.#orderList.value)) this.#store.setShelfOrder(this.#orderList.value);
    });
    keys.addScreenKeys((event) => this.#screenKey(event));
  }

  /** Whether the shelf shows fewer books than the library holds. */
  isNarrowed(): boolean {
    return this.#query.text !== '' || this.#folder !== null;
  }

  /**
   * The books to show, from all of them in reading order. `changed`: the library changed since the
   * last call; otherwise the order and the folder's books of the last call are used again, so that a
   * keystroke only matches the typed text.
   */
  choose(books: readonly BookRecord[], changed: boolean): BookRecord[] {
    const order = this.#store.shelfOrder();
    if (changed || order !== this.#orderedBy) {
      this.#orderedBy = order;
      this.#orderList.value = order;
      this.#ordered = orderBooks(books, order);
      this.#showFolders(shelfFolders(books));
      this.#inFolder = this.#folderBooks();
    }
    return this.#matcher.find(this.#inFolder, this.#query);
  }

  /** Shows the field and the lists only for a library with books, and says when nothing matched. */
  shown(shownCount: number, total: number): void {
    this.#search.hidden = total === 0;
    this.#tools.hidden = total === 0;
    this.#noMatch.hidden = shownCount > 0 || total === 0;
    if (!this.#noMatch.hidden) {
      const typed = this.#field.value.trim();
      this.#noMatchText.textContent = typed === '' ? '이 폴더에 책이 없어요' : `‘${typed}’에 맞는 책이 없어요`;
    }
  }

  contains(node: Node): boolean {
    return this.#search.contains(node);
  }

  /** Escape empties the field, then leaves it; Ctrl or Cmd + F selects what was typed. */
  onKey(event: KeyboardEvent): boolean {
    if (event.code === 'Escape') {
      if (this.#field.value === '') this.#field.blur();
      else this.#clearQuery();
      return true;
    }
    if (isFindShortcut(event)) {
      this.#field.select();
      return true;
    }
    return false;
  }

  #screenKey(event: KeyboardEvent): boolean {
    if (this.#screen.hidden || this.#search.hidden) return false;
    if (isFindShortcut(event) || (event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey)) {
      this.#field.focus();
      this.#field.select();
      return true;
    }
    if (event.code === 'Escape' && this.#field.value !== '') {
      this.#clearQuery({ refocus: false });
      return true;
    }
    return false;
  }

  #setQuery(typed: string): void {
    this.#clear.hidden = typed === '';
    const query = bookQuery(typed);
    if (query.text === this.#query.text) return;
    this.#query = query;
    this.#onChange();
  }

  /** Empties the field; the focus goes to it unless the keys came from elsewhere on the screen. */
  #clearQuery({ refocus } = { refocus: true }): void {
    this.#field.value = '';
    this.#setQuery('');
    if (refocus) this.#field.focus();
  }

  #folderBooks(): BookRecord[] {
    const folder = this.#folder;
    return folder === null ? this.#ordered : this.#ordered.filter((book) => isInFolder(book.path, folder));
  }

  /** The folder list, shown when the books lie in more than one folder; a folder gone is let go. */
  #showFolders(folders: ShelfFolder[]): void {
    const same =
      folders.length === this.#folders.length &&
      folders.every((folder, index) => folder.path === this.#folders[index].path && folder.count === this.#folders[index].count);
    if (same) return;
    this.#folders = folders;
    if (!folders.some(({ path }) => path === this.#folder)) this.#folder = null;
    const options = [option('모든 폴더', ALL_FOLDERS), ...folders.map((folder) => option(folderOptionText(folder), folder.path))];
    this.#folderList.replaceChildren(...options);
    this.#folderList.value = this.#folder ?? ALL_FOLDERS;
    this.#folderChoice.hidden = folders.length < 2;
  }
}

function option(text: string, value: string): HTMLOptionElement {
  const made = document.createElement('option');
  made.value = value;
  made.textContent = text;
  return made;
}

function isFindShortcut(event: KeyboardEvent): boolean {
  return event.ctrlKey !== event.metaKey && !event.altKey && event.code === 'KeyF';
}
