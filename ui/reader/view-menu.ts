// reader/view-menu.ts — the reader bar's "보기" menu: how the open book is laid out (pairing moved on
// from the shown spread, reading direction). It shows the state it is given and reports choices.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';
import { listKey } from './list-focus';

export interface ViewMenuActions {
  togglePairingBreak(): void;
  toggleRightToLeft(): void;
}

export interface ViewMenuState {
  /** The pairing moves on after the first page of the shown spread. */
  isPairingBroken: boolean;
  isRightToLeft: boolean;
}

/**
 * A menu button: Enter, Space, a click and ↓ open the menu on its first item, ↑ on its last; ↑/↓
 * move round the items, Home and End go to the ends; Escape closes it and gives the focus back to
 * the button, Tab closes it on the way out, a press elsewhere only closes it. Open, it is a surface
 * over the book.
 */
export class ViewMenu implements Surface {
  readonly #root: HTMLElement;
  readonly #button: HTMLButtonElement;
  readonly #items: HTMLElement;
  readonly #pairingBreak: HTMLButtonElement;
  readonly #rightToLeft: HTMLButtonElement;
  readonly #keys: KeyOwner;

  /** `root` holds the menu's markup (`data-view-menu`). */
  constructor(root: HTMLElement, keys: KeyOwner, actions: ViewMenuActions) {
    this.#root = requireElement(root, '[data-view-menu]');
    this.#button = requireElement(this.#root, '[data-view-menu-button]', 'button');
    this.#items = requireElement(this.#root, '[data-view-menu-items]');
    this.#pairingBreak = requireElement(this.#root, '[data-pairing-break]', 'button');
    this.#rightToLeft = requireElement(this.#root, '[data-right-to-left]', 'button');
    this.#keys = keys;

    this.#button.addEventListener('click', () => (this.isOpen() ? this.close() : this.#open('first')));
    // The arrows on the button are its own (the key owner leaves them to a menu's button).
    this.#button.addEventListener('keydown', (event) => {
      if (event.code !== 'ArrowDown' && event.code !== 'ArrowUp') return;
      event.preventDefault();
      this.#open(event.code === 'ArrowDown' ? 'first' : 'last');
    });
    this.#pairingBreak.addEventListener('click', () => this.#choose(actions.togglePairingBreak));
    this.#rightToLeft.addEventListener('click', () => this.#choose(actions.toggleRightToLeft));
    // The menu closes when the focus goes elsewhere (Tab; a press elsewhere: `dismiss`).
    this.#root.addEventListener('focusout', (event) => {
      if (!this.#root.contains(event.relatedTarget as Node | null)) this.close();
    });
  }

  /** Offers the menu for a book; single-page books have no pairing to move. */
  show({ canBreakPairing }: { canBreakPairing: boolean }): void {
    this.#root.hidden = false;
    this.#pairingBreak.hidden = !canBreakPairing;
  }

  hide(): void {
    this.close();
    this.#root.hidden = true;
  }

  refresh({ isPairingBroken, isRightToLeft }: ViewMenuState): void {
    this.#pairingBreak.setAttribute('aria-checked', String(isPairingBroken));
    this.#rightToLeft.setAttribute('aria-checked', String(isRightToLeft));
  }

  isOpen(): boolean {
    return !this.#items.hidden;
  }

  close({ refocus = false } = {}): void {
    if (!this.isOpen()) return;
    this.#items.hidden = true;
    this.#button.setAttribute('aria-expanded', 'false');
    this.#keys.closed(this);
    if (refocus) this.#button.focus();
  }

  contains(node: Node): boolean {
    return this.#root.contains(node);
  }

  dismiss(): void {
    this.close();
  }

  onKey(event: KeyboardEvent): boolean {
    return listKey(this.#shownItems(), event.code, { wrap: true, closeCodes: ['Escape'], close: () => this.close({ refocus: true }) });
  }

  #open(at: 'first' | 'last'): void {
    this.#items.hidden = false;
    this.#button.setAttribute('aria-expanded', 'true');
    this.#keys.opened(this);
    const items = this.#shownItems();
    (at === 'first' ? items[0] : items.at(-1))?.focus();
  }

  #shownItems(): HTMLButtonElement[] {
    return [this.#pairingBreak, this.#rightToLeft].filter((item) => !item.hidden);
  }

  #choose(action: () => void): void {
    this.close({ refocus: true });
    action();
  }
}
