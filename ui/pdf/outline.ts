// pdf/outline.ts — a book's outline read into entries, each resolved to its page once.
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

/** The outline with every entry's page; empty for a book without one. */
export async function readContents(pdf: OutlineSource): Promise<ContentsEntry[]> {
  const resolve = (nodes: OutlineNode[]): Promise<ContentsEntry[]> =>
    Promise.all(
      nodes.map(async (node) => ({
        title: node.title.trim() || UNTITLED,
        page: await pageOfDestination(pdf, node.dest),
        items: await resolve(node.items ?? []),
      })),
    );
  return resolve((await pdf.getOutline()) ?? []);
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
