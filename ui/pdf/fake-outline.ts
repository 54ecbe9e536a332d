// Test support for the contents: a document with an outline, named destinations and page objects,
// answering the calls that reading an outline makes.
import type { OutlineSource } from './outline';

export type Dest = string | unknown[] | null;
export interface FakeNode {
  title: string;
  dest: Dest;
  items: FakeNode[];
}

export const node = (title: string, dest: Dest, items: FakeNode[] = []): FakeNode => ({ title, dest, items });
// Page objects of the fake book are numbered 100 + page index; 999 is no page of it.
export const ref = (num: number) => ({ num, gen: 0 });

/** A document of `numPages` pages with this outline and these named destinations. */
export function fakeOutlinePdf(outline: FakeNode[] | null, names: Record<string, unknown[]> = {}, numPages = 20): OutlineSource {
  return {
    numPages,
    getOutline: async () => outline,
    getDestination: async (name: string) => names[name] ?? null,
    getPageIndex: async ({ num }: { num: number }) => {
      if (num === 999) throw new Error('The reference does not point to a /Page dictionary.');
      return num - 100;
    },
  } as unknown as OutlineSource;
}
