// Keeps the web view from acting like a browser: no context menu, and none of the browser's
// shortcuts (reload, print, find, view source, …). Keys are matched by their physical position.

import type { KeyOwner } from '../key-owner';

// Keys whose browser action is suppressed with exactly one of Ctrl and Cmd.
const BROWSER_SHORTCUT_CODES = new Set(['KeyR', 'KeyP', 'KeyF', 'KeyG', 'KeyU', 'KeyJ']);
// Keys suppressed by their value, with any modifiers (reload, find again, caret browsing).
const BROWSER_FUNCTION_KEYS = new Set(['F5', 'F3', 'F7']);

export interface WindowKeyActions {
  /** Ctrl or Cmd + O. */
  onOpenShortcut: () => void;
}

/** The browser's shortcuts kept away, and Ctrl or Cmd + O; true when the key is used up. */
export function windowKey(event: KeyboardEvent, { onOpenShortcut }: WindowKeyActions): boolean {
  const ctrlOrCmd = event.ctrlKey || event.metaKey;
  if (ctrlOrCmd && event.code === 'KeyO') {
    onOpenShortcut();
    return true;
  }
  // Only the browser's action is kept away: a handler after this one still sees the key.
  if ((event.ctrlKey !== event.metaKey && BROWSER_SHORTCUT_CODES.has(event.code)) || BROWSER_FUNCTION_KEYS.has(event.key)) {
    event.preventDefault();
  }
  return false;
}

/** Installs the window's key and context-menu rules: the keys through the key owner, asked last. */
export function installWindowKeys(target: EventTarget, keys: KeyOwner, actions: WindowKeyActions): void {
  target.addEventListener('contextmenu', (event) => event.preventDefault());
  keys.addWindowKeys((event) => windowKey(event, actions));
}
