// key-owner.ts — who gets a key or a press. A surface opened over a screen (a list, a menu, a field,
// a grid of pages) gets them while it is the last one opened; what lies under it gets nothing;
// closing it hands them back to the surface under it, or to the screen. One listener of each kind
// on the window, owned by one AbortController.

/** Something opened over a screen that takes the keys while it is the last one opened. */
export interface Surface {
  /** Whether a node lies in the surface or on its own control: presses there are the surface's. */
  contains(node: Node): boolean;
  /** A key while the surface owns the keys; true when it used the key up. */
  onKey(event: KeyboardEvent): boolean;
  /**
   * Closes the surface after a press outside it, and that press does nothing else. A surface without
   * it lets presses outside it go on to what they land on (the page overview leaves the bar working).
   */
  dismiss?(): void;
}

/** Keys of a screen or of the window; true when the key was used up. */
export type KeyHandler = (event: KeyboardEvent) => boolean;

/** Keys that move the caret or edit in a text field. */
const TEXT_EDITING_CODES = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End']);
const NOT_TEXT_INPUTS = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file']);

function isTextField(element: Element): boolean {
  if (element instanceof HTMLInputElement) return !NOT_TEXT_INPUTS.has(element.type);
  return element instanceof HTMLTextAreaElement || (element instanceof HTMLElement && element.isContentEditable);
}

/**
 * Keys the focused control acts on by itself, which no surface and no screen take from it: Tab,
 * typing in a text field (an input method's composition included), Enter on a button, the arrows
 * on a menu's button, and Space on a button the keyboard went to or inside the open surface — a
 * button a click left focused keeps Space for the screen, where it turns a page.
 */
export function isControlKey(event: KeyboardEvent, top: Surface | undefined): boolean {
  if (event.isComposing || event.key === 'Process' || event.code === 'Tab') return true;
  const control = event.target;
  if (!(control instanceof Element)) return false;
  if (isTextField(control)) {
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
    return plain && (event.key.length === 1 || TEXT_EDITING_CODES.has(event.code));
  }
  if (!(control instanceof HTMLButtonElement) || control.disabled) return false;
  switch (event.code) {
    case 'Enter':
    case 'NumpadEnter':
      return true;
    case 'ArrowDown':
    case 'ArrowUp':
      return control.getAttribute('aria-haspopup') === 'menu';
    case 'Space':
      return (top?.contains(control) ?? false) || control.matches(':focus-visible');
    default:
      return false;
  }
}

/** Pointer and mouse events that belong to a press, after its pointerdown. */
const REST_OF_A_PRESS = ['mousedown', 'pointerup', 'mouseup', 'click'] as const;

export class KeyOwner {
  readonly #listeners = new AbortController();
  /** Open surfaces, the last opened last. */
  #open: Surface[] = [];
  #screenKeys: KeyHandler[] = [];
  #windowKeys: KeyHandler[] = [];
  /** A press closed a surface: the rest of it reaches nothing. */
  #swallowing = false;

  constructor(target: Window) {
    const options = { capture: true, signal: this.#listeners.signal };
    target.addEventListener('keydown', (event) => this.#onKey(event), options);
    target.addEventListener('pointerdown', (event) => this.#onPress(event), options);
    for (const type of REST_OF_A_PRESS) target.addEventListener(type, (event) => this.#swallow(event), options);
  }

  /** The surface owns the keys from now on, above every surface opened before it. */
  opened(surface: Surface): void {
    this.#open = [...this.#open.filter((open) => open !== surface), surface];
  }

  /** The keys go back to the surface under it, or to the screen. */
  closed(surface: Surface): void {
    this.#open = this.#open.filter((open) => open !== surface);
  }

  /** Whether a surface is open over the screen: the screen then gets no input. */
  isCovered(): boolean {
    return this.#open.length > 0;
  }

  /** Keys of a screen, asked while no surface is open; each decides whether its screen is shown. */
  addScreenKeys(keys: KeyHandler): void {
    this.#screenKeys.push(keys);
  }

  /** Keys that act whatever is open (full screen, the browser's shortcuts kept away), asked last. */
  addWindowKeys(keys: KeyHandler): void {
    this.#windowKeys.push(keys);
  }

  /** Removes the listeners. */
  dispose(): void {
    this.#listeners.abort();
  }

  #onKey(event: KeyboardEvent): void {
    // A click that keys make (Enter or Space on a button) is no part of an earlier press.
    this.#swallowing = false;
    const top = this.#open.at(-1);
    if (isControlKey(event, top)) return;
    let used = top ? top.onKey(event) : this.#screenKeys.some((keys) => keys(event));
    // Every window handler sees a key nobody used: full screen's keys go on to the browser's.
    if (!used) for (const keys of this.#windowKeys) used = keys(event) || used;
    if (!used) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  #onPress(event: PointerEvent): void {
    this.#swallowing = false;
    const top = this.#open.at(-1);
    if (!top?.dismiss || !(event.target instanceof Node) || top.contains(event.target)) return;
    top.dismiss();
    this.#swallowing = true;
    this.#swallow(event);
  }

  #swallow(event: Event): void {
    if (!this.#swallowing) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type === 'click') this.#swallowing = false;
  }
}
