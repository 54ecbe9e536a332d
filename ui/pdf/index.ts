// pdf/index.ts — the PDF layer as the library and the reader see it: the types of opened books and of
// the page renderer, the shapes of a book's pages, its outline and its wide pages, and the cache of open
// books. Nothing in ui/library/ or ui/reader/ imports any other file of ui/pdf/. Opening and drawing
// (pdfjs.ts, render-page.ts) load PDF.js; main.ts alone imports them and hands them in, so the screens'
// modules load without PDF.js.
export { OpenBookCache, type ClosePdf, type OpenPdf } from './open-book-cache';
export { readContents, type ContentsEntry, type OutlineSource } from './outline';
export type { PageTextItem, ReadPageText } from './page-text';
export { PageShapes } from './page-shapes';
export type { BookFiles, Drawing, OpenedBook } from './pdfjs';
export type { MadeCover, MakeCover, RenderPage } from './render-page';
export { findWidePages } from './wide-pages';
