// reader/view-menu.ts — the reader bar's "보기" menu: how the open book is laid out (pairing moved on
// from the shown spread, reading direction). It shows the state it is given and reports choices.
import { requireElement } from '../dom';

export interface ViewMenuActions {
  togglePairingBreak(): void;
  toggleRightToLeft(): void;
}

export interface ViewMenuState {
  /** The pairing moves on after the first page of the shown spread. */
  isPairingBroken: boolean;
  isRightToLeft: boolean;
}

export class ViewMenu {
  readonly #root: HTMLElement;
  readonly #button: HTMLButtonElement;
  readonly #items: HTMLElement;
  readonly #pairingBreak: HTMLButtonElement;
  readonly #rightToLeft: HTMLButtonElement;

  /** `root` holds the menu's markup (`data-view-menu`). */
  constructor(root: HTMLElement, actions: ViewMenuActions) {
    this.#root = requireElement(root, '[data-view-menu]');
    this.#button = requireElement(this.#root, '[data-view-menu-button]', 'button');
    this.#items = requireElement(this.#root, '[data-view-menu-items]');
    this.#pairingBreak = requireElement(this.#root, '[data-pairing-break]', 'button');
    this.#rightToLeft = requireElement(this.#root, '[data-right-to-left]', 'button');

    this.#button.addEventListener('click', () => this.#setOpen(this.#items.hidden));
    this.#pairingBreak.addEventListener('click', () => this.#choose(actions.togglePairingBreak));
    this.#rightToLeft.addEventListener('click', () => this.#choose(actions.toggleRightToLeft));
    // The menu closes when the pointer or the focus goes elsewhere.
    document.addEventListener('pointerdown', (event) => {
      if (!this.#root.contains(event.target as Node)) this.#setOpen(false);
    });
    this.#root.addEventListener('focusout', (event) => {
      if (!this.#root.contains(event.relatedTarget as Node | null)) this.#setOpen(false);
    });
  }

  /** Offers the menu for a book; single-page books have no pairing to move. */
  show({ canBreakPairing }: { canBreakPairing: boolean }): void {
    this.#root.hidden = false;
    this.#pairingBreak.hidden = !canBreakPairing;
  }

  hide(): void {
    this.#setOpen(false);
    this.#root.hidden = true;
  }

  refresh({ isPairingBroken, isRightToLeft }: ViewMenuState): void {
    this.#pairingBreak.setAttribute('aria-checked', String(isPairingBroken));
    this.#rightToLeft.setAttribute('aria-checked', String(isRightToLeft));
  }

  #choose(action: () => void): void {
    this.#setOpen(false);
    this.#button.focus();
    action();
  }

  #setOpen(open: boolean): void {
    this.#items.hidden = !open;
    this.#button.setAttribute('aria-expanded', String(open));
  }
}
