// library/book-search.ts — which books a few typed letters find. A book is found when the typed text
// lies in its title or its file name, both folded as the finder in a book folds text (Unicode
// compatibility composition, so decomposed Hangul and full-width forms meet their usual forms; lower
// case; spaces left out, so they are optional between words). A Hangul initial consonant typed on its
// own (ㅎㄱㅅ) stands for any syllable that begins with it, as Korean lists expect.
import { foldText } from '../reader/find-text';
import { type BookRecord, fileNameOf, pathKey } from './library';

/** What typed text is looked for: folded, and where it has initial consonants. */
export interface BookQuery {
  readonly text: string;
  /** Whether the code unit at each place is a lone initial consonant. */
  readonly initials: readonly boolean[];
  readonly hasInitials: boolean;
}

/** A text a book is found by: folded, and with each syllable as its initial consonant. */
interface SearchText {
  readonly text: string;
  readonly initials: string;
}

const FIRST_SYLLABLE = 0xac00;
const LAST_SYLLABLE = 0xd7a3;
/** Syllables per initial consonant: 21 vowels × 28 finals. */
const SYLLABLES_PER_INITIAL = 588;
/** The conjoining initial consonants, which the compatibility letters (ㄱ…ㅎ) fold to. */
const FIRST_INITIAL = 0x1100;
const LAST_INITIAL = 0x1112;

function isInitial(unit: number): boolean {
  return unit >= FIRST_INITIAL && unit <= LAST_INITIAL;
}

/** The text with every Hangul syllable replaced by its initial consonant. */
function initialsOf(folded: string): string {
  let initials = '';
  for (let index = 0; index < folded.length; index += 1) {
    const unit = folded.charCodeAt(index);
    const isSyllable = unit >= FIRST_SYLLABLE && unit <= LAST_SYLLABLE;
    initials += isSyllable ? String.fromCharCode(FIRST_INITIAL + Math.floor((unit - FIRST_SYLLABLE) / SYLLABLES_PER_INITIAL)) : folded[index];
  }
  return initials;
}

function searchText(source: string): SearchText {
  const { text } = foldText(source);
  return { text, initials: initialsOf(text) };
}

export function bookQuery(typed: string): BookQuery {
  const { text } = foldText(typed);
  const initials = Array.from(text, (unit) => isInitial(unit.charCodeAt(0)));
  return { text, initials, hasInitials: initials.includes(true) };
}

/** Whether the query lies in the text; its initial consonants match the initials of the text's syllables. */
function holds(target: SearchText, query: BookQuery): boolean {
  if (!query.hasInitials) return target.text.includes(query.text);
  const last = target.text.length - query.text.length;
  for (let start = 0; start <= last; start += 1) {
    let index = 0;
    while (index < query.text.length) {
      const source = query.initials[index] ? target.initials : target.text;
      if (source.charCodeAt(start + index) !== query.text.charCodeAt(index)) break;
      index += 1;
    }
    if (index === query.text.length) return true;
  }
  return false;
}

/**
 * Finds books by query. The folded title and file name of each book are kept between searches, so a
 * keystroke folds only what was typed; a book whose title changed is folded again.
 */
export class BookSearch {
  // pathKey → the title the entry was folded from, and the folded title and file name.
  readonly #folded = new Map<string, { source: string; title: SearchText; fileName: SearchText }>();

  /** The books the query finds, in the order given; every book when nothing is typed. */
  find(books: readonly BookRecord[], query: BookQuery): BookRecord[] {
    if (query.text === '') return [...books];
    return books.filter((book) => {
      const { title, fileName } = this.#searchTexts(book);
      return holds(title, query) || holds(fileName, query);
    });
  }

  #searchTexts(book: BookRecord): { title: SearchText; fileName: SearchText } {
    const key = pathKey(book.path);
    let entry = this.#folded.get(key);
    if (entry?.source !== book.title) {
      const fileName = entry?.fileName ?? searchText(fileNameOf(book.path));
      entry = { source: book.title, title: searchText(book.title), fileName };
      this.#folded.set(key, entry);
    }
    return entry;
  }
}
