// Keeps the web view from acting like a browser: no context menu, and none of the browser's
// shortcuts (reload, print, find, view source, …). Keys are matched by their physical position.

// Keys whose browser action is suppressed with exactly one of Ctrl and Cmd.
const BROWSER_SHORTCUT_CODES = new Set(['KeyR', 'KeyP', 'KeyF', 'KeyG', 'KeyU', 'KeyJ']);
// Keys suppressed by their value, with any modifiers (reload, find again, caret browsing).
const BROWSER_FUNCTION_KEYS = new Set(['F5', 'F3', 'F7']);

export interface WindowKeyActions {
  /** Ctrl or Cmd + O. */
  onOpenShortcut: () => void;
}

/** Installs the window's key and context-menu rules on `target` (the window). */
export function installWindowKeys(target: EventTarget, { onOpenShortcut }: WindowKeyActions): void {
  target.addEventListener('contextmenu', (event) => event.preventDefault());
  target.addEventListener('keydown', (event) => {
    if (!(event instanceof KeyboardEvent)) return;
    const ctrlOrCmd = event.ctrlKey || event.metaKey;
    if (ctrlOrCmd && event.code === 'KeyO') {
      event.preventDefault();
      onOpenShortcut();
    } else if (event.ctrlKey !== event.metaKey && BROWSER_SHORTCUT_CODES.has(event.code)) {
      event.preventDefault();
    } else if (BROWSER_FUNCTION_KEYS.has(event.key)) {
      event.preventDefault();
    }
  });
}
