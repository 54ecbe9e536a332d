// reader/contents.ts — the book's contents ("차례"): the PDF's outline as a nested list over the book,
// each entry resolved to its page once; choosing one goes there. A book without an outline offers none.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';
import { listKey } from './list-focus';
import type { ContentsEntry } from '../pdf';

/** Entries in reading order, nested ones after their parent. */
export function entriesInOrder(entries: ContentsEntry[]): ContentsEntry[] {
  return entries.flatMap((entry) => [entry, ...entriesInOrder(entry.items)]);
}

/**
 * The entry of a reading position: the one starting nearest before or on `page`; of several on that
 * page the last in reading order, the most nested.
 */
export function entryAt(entries: ContentsEntry[], page: number): ContentsEntry | null {
  let found: ContentsEntry | null = null;
  for (const entry of entriesInOrder(entries)) {
    if (entry.page !== null && entry.page <= page && (found === null || entry.page >= found.page!)) found = entry;
  }
  return found;
}

export interface ContentsActions {
  /** The 0-based page of the reading position, whose entry is marked. */
  shownPage(): number;
  goToPage(page: number): void;
}

/** The "차례" control in the reader bar and its list, a surface over the book while it is open. */
export class Contents implements Surface {
  readonly #root: HTMLElement;
  readonly #button: HTMLButtonElement;
  readonly #panel: HTMLElement;
  readonly #list: HTMLElement;
  readonly #keys: KeyOwner;
  readonly #actions: ContentsActions;
  #entries: ContentsEntry[] = [];
  /** Each entry with its button, in reading order. */
  #items: Array<{ entry: ContentsEntry; button: HTMLButtonElement }> = [];

  /** `root` holds the control's markup (`data-contents`). */
  constructor(root: HTMLElement, keys: KeyOwner, actions: ContentsActions) {
    this.#root = requireElement(root, '[data-contents]');
    this.#button = requireElement(this.#root, '[data-contents-button]', 'button');
    this.#panel = requireElement(this.#root, '[data-contents-panel]');
    this.#list = requireElement(this.#panel, '[data-contents-list]');
    this.#keys = keys;
    this.#actions = actions;

    this.#button.addEventListener('click', () => this.toggle());
    this.#list.addEventListener('click', (event) => {
      const button = (event.target as Element).closest('button');
      const entry = this.#items.find((item) => item.button === button)?.entry;
      if (entry?.page == null) return;
      this.close({ refocus: true });
      this.#actions.goToPage(entry.page);
    });
    // The list closes when the focus goes elsewhere (a press elsewhere: `dismiss`).
    this.#root.addEventListener('focusout', (event) => {
      if (!this.#root.contains(event.relatedTarget as Node | null)) this.close();
    });
  }

  /** Offers the contents of the open book; a book without any gets no control. */
  show(entries: ContentsEntry[]): void {
    this.hide();
    this.#entries = entries;
    this.#list.replaceChildren(...entries.map((entry) => this.#item(entry)));
    this.#root.hidden = entries.length === 0;
  }

  hide(): void {
    this.close();
    this.#root.hidden = true;
    this.#entries = [];
    this.#items = [];
    this.#list.replaceChildren();
  }

  hasContents(): boolean {
    return this.#entries.length > 0;
  }

  isOpen(): boolean {
    return !this.#panel.hidden;
  }

  toggle(): void {
    if (this.isOpen()) this.close({ refocus: true });
    else this.open();
  }

  /** Opens the list with the entry of the reading position marked and focused. */
  open(): void {
    if (!this.hasContents()) return;
    const current = entryAt(this.#entries, this.#actions.shownPage());
    for (const { entry, button } of this.#items) {
      if (entry === current) button.setAttribute('aria-current', 'true');
      else button.removeAttribute('aria-current');
    }
    this.#setOpen(true);
    const focus = this.#items.find(({ entry }) => entry === current)?.button ?? this.#enabledButtons()[0];
    focus?.focus();
    focus?.scrollIntoView({ block: 'nearest' });
  }

  /** With `refocus` the focus goes back to the control, as after a choice by keyboard. */
  close({ refocus = false } = {}): void {
    if (!this.isOpen()) return;
    this.#setOpen(false);
    if (refocus) this.#button.focus();
  }

  contains(node: Node): boolean {
    return this.#root.contains(node);
  }

  dismiss(): void {
    this.close();
  }

  /** Arrow keys, Home and End move through the entries; Escape and T close the list. */
  onKey(event: KeyboardEvent): boolean {
    const close = () => this.close({ refocus: true });
    return listKey(this.#enabledButtons(), event.code, { wrap: false, closeCodes: ['Escape', 'KeyT'], close });
  }

  #setOpen(open: boolean): void {
    this.#panel.hidden = !open;
    this.#button.setAttribute('aria-expanded', String(open));
    if (open) this.#keys.opened(this);
    else this.#keys.closed(this);
  }

  #item(entry: ContentsEntry): HTMLLIElement {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'contents-entry';
    const title = document.createElement('span');
    title.className = 'contents-title';
    title.textContent = entry.title;
    const page = document.createElement('span');
    page.className = 'contents-page';
    page.textContent = entry.page === null ? '' : String(entry.page + 1);
    button.append(title, page);
    button.disabled = entry.page === null;
    this.#items.push({ entry, button });
    item.append(button);
    if (entry.items.length > 0) {
      const nested = document.createElement('ul');
      nested.append(...entry.items.map((child) => this.#item(child)));
      item.append(nested);
    }
    return item;
  }

  #enabledButtons(): HTMLButtonElement[] {
    return this.#items.flatMap(({ entry, button }) => (entry.page === null ? [] : [button]));
  }
}
