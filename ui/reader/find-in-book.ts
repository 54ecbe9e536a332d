// reader/find-in-book.ts — "찾기": a field over the book for words to find in it. Typing searches after
// a short pause, page by page from the shown spread; the first match found is shown, Enter and F3 go
// on to the next match and Shift with them back, round the book's ends with a word that they went
// round; the list under the field holds every match with its page and a line around it. The last
// search of each book is kept while the app runs.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';
import type { OpenedBook, ReadPageText } from '../pdf';
import { BookSearch, BookText, type MatchPlace } from './book-search';
import { foldText, type TextRange } from './find-text';
import { FindMarks, type PageMarks, type PageSide } from './find-marks';

/** Quiet time after typing before the search starts. */
const TYPING_PAUSE_MS = 250;

export const NO_TEXT_MESSAGE = '이 책에는 찾을 수 있는 글자가 없어요';
const NO_MATCH_MESSAGE = '찾는 글자가 없어요';
const READ_FAILED_MESSAGE = '책의 글자를 읽지 못했어요';
const WRAPPED_FORWARD = '처음으로 돌아왔어요';
const WRAPPED_BACK = '끝으로 돌아왔어요';

export interface FindActions {
  /** The pages of the shown spread in reading order, NO_PAGE for an empty place. */
  shownPages(): number[];
  goToPage(page: number): void;
  /** A key with Ctrl or Cmd for the zoom; true when it zoomed. */
  zoomKey(event: KeyboardEvent): boolean;
}

export interface FindOptions {
  /** The reader screen, holding the control's markup (`data-find`) and the sheet's marks layers. */
  root: HTMLElement;
  keys: KeyOwner;
  readPageText: ReadPageText;
  /** Resolves when no page is being drawn. */
  readerIdle: () => Promise<void>;
  actions: FindActions;
}

export class FindInBook implements Surface {
  readonly #root: HTMLElement;
  readonly #button: HTMLButtonElement;
  readonly #panel: HTMLElement;
  readonly #field: HTMLInputElement;
  readonly #status: HTMLElement;
  readonly #list: HTMLElement;
  readonly #marks: FindMarks;
  readonly #keys: KeyOwner;
  readonly #readPageText: ReadPageText;
  readonly #readerIdle: () => Promise<void>;
  readonly #actions: FindActions;
  /** The last search of each book opened since the app started. */
  readonly #remembered = new Map<string, string>();
  #text: BookText | null = null;
  #search: BookSearch | null = null;
  #current: MatchPlace | null = null;
  /** Said after the count until the next step: that a step went round the book. */
  #note = '';
  #typingTimer: ReturnType<typeof setTimeout> | undefined;
  #returnFocus: Element | null = null;

  constructor({ root, keys, readPageText, readerIdle, actions }: FindOptions) {
    this.#root = requireElement(root, '[data-find]');
    this.#button = requireElement(this.#root, '[data-find-button]', 'button');
    this.#panel = requireElement(this.#root, '[data-find-panel]');
    this.#field = requireElement(this.#panel, '[data-find-field]', 'field');
    this.#status = requireElement(this.#panel, '[data-find-status]');
    this.#list = requireElement(this.#panel, '[data-find-results]');
    this.#marks = new FindMarks(requireElement(root, '[data-sheet]'), (page) => this.#marksOf(page));
    this.#keys = keys;
    this.#readPageText = readPageText;
    this.#readerIdle = readerIdle;
    this.#actions = actions;

    this.#button.addEventListener('click', () => (this.isOpen() ? this.close() : this.open()));
    this.#field.addEventListener('input', () => {
      clearTimeout(this.#typingTimer);
      this.#typingTimer = setTimeout(() => this.#startSearch(), TYPING_PAUSE_MS);
    });
    // The arrows in the field move through the list (the key owner leaves them to a text field).
    this.#field.addEventListener('keydown', (event) => {
      if (event.isComposing || (event.code !== 'ArrowDown' && event.code !== 'ArrowUp')) return;
      event.preventDefault();
      this.#select(event.code === 'ArrowDown' ? 1 : -1);
    });
    this.#list.addEventListener('click', (event) => {
      const entry = (event.target as Element).closest<HTMLElement>('[data-find-result]');
      if (entry) this.#goTo(placeOf(entry), '');
    });
  }

  /** Offers the control for a book, or takes it away (null). */
  setBook(book: OpenedBook | null): void {
    this.close();
    this.#text = book && new BookText(book, this.#readPageText, this.#readerIdle);
    this.#root.hidden = book === null;
  }

  /** The surface of a side now shows `page`: its marks follow. */
  pageShown(side: PageSide, page: number): void {
    this.#marks.pageShown(side, page);
  }

  isOpen(): boolean {
    return !this.#panel.hidden;
  }

  /** Opens the field with the book's last search in it, selected; a second time it only selects it. */
  open(): void {
    if (!this.#text) return;
    if (!this.isOpen()) {
      this.#returnFocus = document.activeElement;
      this.#panel.hidden = false;
      this.#button.setAttribute('aria-expanded', 'true');
      this.#keys.opened(this);
      this.#field.value = this.#remembered.get(this.#text.book.path) ?? '';
      this.#startSearch();
    }
    this.#field.focus();
    this.#field.select();
  }

  /** Closes the field; its marks go, the focus goes back to where it was. */
  close(): void {
    if (!this.isOpen()) return;
    clearTimeout(this.#typingTimer);
    this.#typingTimer = undefined;
    this.#stopSearch();
    this.#panel.hidden = true;
    this.#button.setAttribute('aria-expanded', 'false');
    this.#keys.closed(this);
    this.#list.replaceChildren();
    this.#marks.refresh();
    const back = this.#returnFocus;
    this.#returnFocus = null;
    if (back instanceof HTMLElement && back.isConnected && back !== document.body) back.focus();
    else this.#field.blur();
  }

  contains(node: Node): boolean {
    return this.#root.contains(node);
  }

  /**
   * Enter and F3 go to the next match, with Shift to the one before (Enter before the typing pause
   * searches at once); Escape closes; Ctrl+F selects the field; the zoom keys zoom.
   */
  onKey(event: KeyboardEvent): boolean {
    const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
    if (enter && this.#typingTimer !== undefined) {
      this.#startSearch();
    } else if (enter || event.code === 'F3') {
      const chosen = enter ? this.#list.querySelector<HTMLElement>('[aria-selected="true"]') : null;
      if (chosen && !isSamePlace(placeOf(chosen), this.#current)) this.#goTo(placeOf(chosen), '');
      else this.#step(event.shiftKey ? -1 : 1);
    } else if (event.code === 'Escape') {
      this.close();
    } else if ((event.ctrlKey || event.metaKey) && !(event.ctrlKey && event.metaKey) && event.code === 'KeyF') {
      this.open();
    } else {
      return (event.ctrlKey || event.metaKey) && this.#actions.zoomKey(event);
    }
    return true;
  }

  #startSearch(): void {
    clearTimeout(this.#typingTimer);
    this.#typingTimer = undefined;
    this.#stopSearch();
    this.#list.replaceChildren();
    this.#current = null;
    this.#note = '';
    const text = this.#text;
    if (!text) return;
    const typed = this.#field.value;
    this.#remembered.set(text.book.path, typed);
    const query = foldText(typed);
    const search = query.text === '' || text.hasText() === false ? null : new BookSearch(text, query);
    this.#search = search;
    this.#marks.refresh();
    if (!search) {
      this.#showStatus(query.text === '' ? '' : NO_TEXT_MESSAGE);
      return;
    }
    const from = Math.max(0, Math.min(...this.#actions.shownPages().filter((page) => page >= 0)));
    this.#showStatus();
    void search.run(from, {
      onPage: (page, matches) => {
        if (matches.length > 0) {
          this.#addResults(page, matches);
          // The first match from the shown spread on is shown at once.
          if (!this.#current) this.#goTo({ page, index: 0 }, '');
          else this.#marks.refresh();
        }
        this.#showStatus();
      },
      onDone: () => this.#showStatus(),
      onError: (error) => {
        console.warn('책의 글자를 읽지 못했습니다', error);
        this.#showStatus(READ_FAILED_MESSAGE);
      },
    });
  }

  #stopSearch(): void {
    this.#search?.stop();
    this.#search = null;
  }

  /** The next or previous match from the current one, or from the shown spread when it is not on show. */
  #step(direction: 1 | -1): void {
    const search = this.#search;
    if (!search) return;
    const shown = this.#actions.shownPages();
    let from = this.#current;
    if (!from || !shown.includes(from.page)) {
      // A place just before the shown spread going forward, just after it going back.
      const pages = shown.filter((page) => page >= 0);
      from = direction > 0 ? { page: Math.min(...pages), index: -1 } : { page: Math.max(...pages), index: search.matchesOf(Math.max(...pages)).length };
    }
    const next = search.step(from, direction);
    if (next) this.#goTo(next.place, next.wrapped ? (direction > 0 ? WRAPPED_FORWARD : WRAPPED_BACK) : '');
  }

  #goTo(place: MatchPlace, note: string): void {
    this.#current = place;
    this.#note = note;
    for (const entry of this.#list.querySelectorAll<HTMLElement>('[aria-selected="true"]')) entry.removeAttribute('aria-selected');
    const entry = this.#entryOf(place);
    entry?.setAttribute('aria-selected', 'true');
    entry?.scrollIntoView({ block: 'nearest' });
    if (!this.#actions.shownPages().includes(place.page)) this.#actions.goToPage(place.page);
    this.#marks.refresh();
    this.#showStatus();
  }

  /** Moves the list's selection down (1) or up (−1) without going there. */
  #select(direction: 1 | -1): void {
    const entries = [...this.#list.querySelectorAll<HTMLElement>('[data-find-result]')];
    if (entries.length === 0) return;
    const at = entries.findIndex((entry) => entry.getAttribute('aria-selected') === 'true');
    const next = entries[Math.min(entries.length - 1, Math.max(0, at + direction))];
    entries[at]?.removeAttribute('aria-selected');
    next.setAttribute('aria-selected', 'true');
    next.scrollIntoView({ block: 'nearest' });
  }

  #entryOf({ page, index }: MatchPlace): HTMLElement | null {
    return this.#list.querySelector(`[data-find-result][data-page="${page}"][data-index="${index}"]`);
  }

  /** Puts a page's matches into the list in book order. */
  #addResults(page: number, matches: readonly TextRange[]): void {
    const text = this.#text?.known(page);
    if (!text) return;
    const entries = matches.map((match, index) => {
      const [before, word, after] = text.contextOf(match);
      const item = document.createElement('li');
      const entry = document.createElement('button');
      entry.type = 'button';
      entry.tabIndex = -1;
      entry.className = 'find-result';
      entry.dataset.findResult = '';
      entry.dataset.page = String(page);
      entry.dataset.index = String(index);
      const pageNumber = document.createElement('span');
      pageNumber.className = 'find-result-page';
      pageNumber.textContent = `${page + 1}쪽`;
      const context = document.createElement('span');
      context.className = 'find-result-context';
      const mark = document.createElement('mark');
      mark.textContent = word;
      context.append(before, mark, after);
      entry.append(pageNumber, context);
      item.append(entry);
      return item;
    });
    const later = [...this.#list.children].find((item) => Number((item.firstChild as HTMLElement).dataset.page) > page);
    if (later) later.before(...entries);
    else this.#list.append(...entries);
  }

  #marksOf(page: number): PageMarks {
    const search = this.#search;
    const text = this.#text?.known(page);
    if (!this.isOpen() || !search || !text) return { boxes: [], current: [] };
    const matches = search.matchesOf(page);
    const current = this.#current?.page === page ? this.#current.index : -1;
    return {
      boxes: matches.flatMap((match, index) => (index === current ? [] : text.boxesOf(match))),
      current: current >= 0 && current < matches.length ? text.boxesOf(matches[current]) : [],
    };
  }

  /** "3 / 41", how far the search is, and a note; or a message in its place. */
  #showStatus(message?: string): void {
    const search = this.#search;
    let status = message ?? '';
    if (message === undefined && search) {
      const parts: string[] = [];
      const total = search.total;
      if (this.#current) parts.push(`${search.ordinal(this.#current)} / ${total}`);
      else if (search.isDone) parts.push(this.#text?.hasText() === false ? NO_TEXT_MESSAGE : NO_MATCH_MESSAGE);
      if (!search.isDone) parts.push(`찾는 중 ${Math.floor((search.searched / this.#text!.pageCount) * 100)}%`);
      if (this.#note) parts.push(this.#note);
      status = parts.join(' · ');
      this.#panel.setAttribute('aria-busy', String(!search.isDone));
    }
    this.#status.textContent = status;
    this.#status.hidden = status === '';
  }
}

function placeOf(entry: HTMLElement): MatchPlace {
  return { page: Number(entry.dataset.page), index: Number(entry.dataset.index) };
}

function isSamePlace(a: MatchPlace, b: MatchPlace | null): boolean {
  return b !== null && a.page === b.page && a.index === b.index;
}
