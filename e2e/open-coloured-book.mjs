// e2e/open-coloured-book.mjs — the app launched on the coloured book (page-turn-book.mjs), its first
// spread shown.
import { join } from 'node:path';
import { darkScheme, reducedMotion } from './fixtures.js';
import { launchApp } from './harness.js';
import { PAGE_COLOURS, writeColouredBook } from './page-turn-book.mjs';
import { waitForSpread } from './reader-state.js';

/**
 * Options: `screen` and `windowManager` as for launchApp, `withReducedMotion` to land every page turn
 * at once, `withDarkScheme` for the dark colour scheme, `pages`, `widePages` and `sizes` as for
 * writeColouredBook.
 */
export async function openColouredBook(
  t,
  { screen, windowManager, withReducedMotion = false, withDarkScheme = false, pages = PAGE_COLOURS.length, widePages, sizes } = {},
) {
  let book;
  const app = await launchApp(t, {
    screen,
    windowManager,
    setup(dirs) {
      book = writeColouredBook(join(dirs.files, 'colours.pdf'), pages, { widePages, sizes });
      if (withReducedMotion) reducedMotion(dirs);
      if (withDarkScheme) darkScheme(dirs);
    },
    get args() {
      return [book];
    },
  });
  await waitForSpread(app, `1 / ${pages}쪽`, { pages: [null, 0] });
  return app;
}
