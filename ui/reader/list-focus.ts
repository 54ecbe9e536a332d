// reader/list-focus.ts — the keys of a list of buttons over the book (the view menu's items, the
// contents' entries): ↑ and ↓ move the focus one item, Home and End to the ends; some keys close it.

/**
 * Focuses the item the key moves to from the focused one; with `wrap`, ↓ on the last item goes to
 * the first and ↑ on the first to the last. True when the key is one of these.
 */
export function moveFocusInList(items: readonly HTMLElement[], code: string, { wrap }: { wrap: boolean }): boolean {
  const count = items.length;
  const at = items.indexOf(document.activeElement as HTMLElement);
  const targets: Record<string, number> = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: count - 1 };
  if (!(code in targets)) return false;
  const target = targets[code];
  items[wrap ? (target + count) % count : Math.min(Math.max(0, target), count - 1)]?.focus();
  return true;
}

/** A key of an open list: a move, or one of `closeCodes`, which runs `close`. True when it was one. */
export function listKey(
  items: readonly HTMLElement[],
  code: string,
  { wrap, closeCodes, close }: { wrap: boolean; closeCodes: readonly string[]; close: () => void },
): boolean {
  if (moveFocusInList(items, code, { wrap })) return true;
  if (!closeCodes.includes(code)) return false;
  close();
  return true;
}
