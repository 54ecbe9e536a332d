// The one toast of the window: a short message at the bottom left, with at most one action, that
// goes away by itself. A new message replaces the one shown, its action included.
import { requireElement } from '../dom';

export const TOAST_DURATION_MS = 5000;

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export class Toast {
  readonly #root: HTMLElement;
  readonly #text: HTMLElement;
  readonly #action: HTMLButtonElement;
  #hideTimer: ReturnType<typeof setTimeout> | undefined;
  #onAction: (() => void) | undefined;

  /** Finds the toast (`data-toast`) with its text and action button inside `scope`. */
  constructor(scope: ParentNode) {
    this.#root = requireElement(scope, '[data-toast]');
    this.#text = requireElement(this.#root, '[data-toast-text]');
    this.#action = requireElement(this.#root, '[data-toast-action]', 'button');
    this.#action.addEventListener('click', () => {
      const onAction = this.#onAction;
      this.hide();
      onAction?.();
    });
  }

  show(text: string, action?: ToastAction): void {
    this.#text.textContent = text;
    this.#onAction = action?.onClick;
    this.#action.textContent = action?.label ?? '';
    this.#action.hidden = action === undefined;
    this.#root.hidden = false;
    clearTimeout(this.#hideTimer);
    this.#hideTimer = setTimeout(() => this.hide(), TOAST_DURATION_MS);
  }

  hide(): void {
    clearTimeout(this.#hideTimer);
    this.#hideTimer = undefined;
    this.#root.hidden = true;
    this.#onAction = undefined;
  }
}
