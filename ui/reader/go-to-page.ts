// reader/go-to-page.ts — typing a page number in place of the page label: Enter goes to that page,
// Escape or leaving the field puts the label back. Page numbers are 1-based, as the label shows them.
import { requireElement } from '../dom';
import type { KeyOwner, Surface } from '../key-owner';

/** A typed page: its 0-based index, or the message that says why it is not one. */
export type TypedPage = { page: number } | { error: string };

/** The message for a page number the book does not have. */
export function pageRangeMessage(pageCount: number): string {
  return pageCount === 1 ? '이 책은 1쪽뿐이에요' : `1–${pageCount}쪽 사이의 숫자로 입력해 주세요`;
}

/** Reads what the reader typed: a whole number from 1 to `pageCount`; full-width digits count too. */
export function parsePageNumber(text: string, pageCount: number): TypedPage {
  const digits = text.normalize('NFKC').trim();
  const number = /^\d+$/.test(digits) ? Number(digits) : NaN;
  if (!(number >= 1 && number <= pageCount)) return { error: pageRangeMessage(pageCount) };
  return { page: number - 1 };
}

export interface GoToPageActions {
  /** The page count of the open book; 0 while none is open. */
  pageCount(): number;
  /** The 0-based first page of the shown spread, offered in the field. */
  shownPage(): number;
  goToPage(page: number): void;
}

/** The page label's field: a surface over the book while it is open. */
export class GoToPage implements Surface {
  readonly #label: HTMLButtonElement;
  readonly #field: HTMLInputElement;
  readonly #error: HTMLElement;
  readonly #keys: KeyOwner;
  readonly #actions: GoToPageActions;

  /** `root` holds the page label (a button), the field and its message. */
  constructor(root: HTMLElement, keys: KeyOwner, actions: GoToPageActions) {
    this.#label = requireElement(root, '[data-page-label]', 'button');
    this.#field = requireElement(root, '[data-go-to-page-field]', 'field');
    this.#error = requireElement(root, '[data-go-to-page-error]');
    this.#keys = keys;
    this.#actions = actions;

    this.#label.addEventListener('click', () => this.open());
    this.#field.addEventListener('input', () => this.#showError(''));
    this.#field.addEventListener('blur', () => this.close());
  }

  contains(node: Node): boolean {
    return this.#field.contains(node);
  }

  /** Enter goes to the typed page, Escape puts the label back; the field takes the typing itself. */
  onKey(event: KeyboardEvent): boolean {
    if (event.code === 'Enter' || event.code === 'NumpadEnter') this.#submit();
    else if (event.code === 'Escape') this.close({ refocus: true });
    else return false;
    return true;
  }

  dismiss(): void {
    this.close();
  }

  isOpen(): boolean {
    return !this.#field.hidden;
  }

  /** Puts the field in the label's place with the shown page selected; nothing without a book. */
  open(): void {
    if (this.#actions.pageCount() === 0) return;
    this.#field.value = String(this.#actions.shownPage() + 1);
    this.#showError('');
    this.#label.hidden = true;
    this.#field.hidden = false;
    this.#keys.opened(this);
    this.#field.focus();
    this.#field.select();
  }

  /** Puts the label back; with `refocus` the focus goes back to it, as after a choice by keyboard. */
  close({ refocus = false } = {}): void {
    if (!this.isOpen()) return;
    this.#field.hidden = true;
    this.#keys.closed(this);
    this.#showError('');
    this.#label.hidden = false;
    if (refocus) this.#label.focus();
  }

  #submit(): void {
    const typed = parsePageNumber(this.#field.value, this.#actions.pageCount());
    if ('error' in typed) {
      this.#showError(typed.error);
      this.#field.select();
      return;
    }
    this.close({ refocus: true });
    this.#actions.goToPage(typed.page);
  }

  #showError(text: string): void {
    this.#error.textContent = text;
    this.#error.hidden = text === '';
    this.#field.setAttribute('aria-invalid', String(text !== ''));
  }
}
