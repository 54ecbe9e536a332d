// pdf/outline.ts — a book's outline read into entries, each resolved to its page once. Real outlines
// are a few levels deep and at most a few thousand entries long; a deeper or longer one (a damaged or
// hostile file) is cut to what a reader can use, so that the list stays quick to make and to move in.
import type { PDFDocumentProxy } from 'pdfjs-dist';

export interface ContentsEntry {
  title: string;
  /** The 0-based page the entry leads to; null when it leads to none of the book's pages. */
  page: number | null;
  items: ContentsEntry[];
}

/** The document calls that reading an outline takes. */
export type OutlineSource = Pick<PDFDocumentProxy, 'getOutline' | 'getDestination' | 'getPageIndex' | 'numPages'>;

type OutlineNode = Awaited<ReturnType<PDFDocumentProxy['getOutline']>>[number];

const UNTITLED = '(제목 없음)';
/** Levels of nesting kept; entries nested deeper are listed at the deepest level, in reading order. */
export const MAX_CONTENTS_DEPTH = 8;
/** Entries kept, the first in reading order; the rest of a longer outline is left out. */
export const MAX_CONTENTS_ENTRIES = 2000;

/** The outline with every entry's page; empty for a book without one. */
export async function readContents(pdf: OutlineSource): Promise<ContentsEntry[]> {
  const contents: ContentsEntry[] = [];
  const lookups: Promise<void>[] = [];
  // Depth first in reading order: each node with the list it joins and that list's depth.
  const toVisit = ((await pdf.getOutline()) ?? []).map((node) => ({ node, list: contents, depth: 1 })).reverse();
  while (toVisit.length > 0 && lookups.length < MAX_CONTENTS_ENTRIES) {
    const { node, list, depth } = toVisit.pop()!;
    const entry: ContentsEntry = { title: node.title.trim() || UNTITLED, page: null, items: [] };
    list.push(entry);
    lookups.push(pageOfDestination(pdf, node.dest).then((page) => void (entry.page = page)));
    const [items, itemsDepth] = depth < MAX_CONTENTS_DEPTH ? [entry.items, depth + 1] : [list, depth];
    for (const item of [...(node.items ?? [])].reverse()) toVisit.push({ node: item, list: items, depth: itemsDepth });
  }
  await Promise.all(lookups);
  return contents;
}

const isPageRef = (value: unknown): value is { num: number; gen: number } =>
  typeof value === 'object' && value !== null && Number.isInteger((value as { num?: unknown }).num);

/**
 * A destination's page: a named one is looked up first; an explicit one starts with a page object or,
 * as some writers do, a page index. Anything that does not lead into the book is null.
 */
async function pageOfDestination(pdf: OutlineSource, dest: OutlineNode['dest']): Promise<number | null> {
  try {
    const explicit: unknown = typeof dest === 'string' ? await pdf.getDestination(dest) : dest;
    if (!Array.isArray(explicit)) return null;
    const [target] = explicit as unknown[];
    const page = isPageRef(target) ? await pdf.getPageIndex(target) : target;
    return Number.isInteger(page) && (page as number) >= 0 && (page as number) < pdf.numPages ? (page as number) : null;
  } catch {
    return null;
  }
}
