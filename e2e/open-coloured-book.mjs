// e2e/open-coloured-book.mjs — the app launched on the coloured book (page-turn-book.mjs), its first
// spread shown.
import { join } from 'node:path';
import { darkAppearance, reducedMotion } from './fixtures.js';
import { launchApp } from './harness.js';
import { PAGE_COLOURS, pageSize, writeColouredBook } from './page-turn-book.mjs';
import { waitForSpread } from './reader-state.js';

/**
 * Options: `screen` and `windowManager` as for launchApp, `withReducedMotion` to land every page turn
 * at once, `dark` for the dark appearance, `pages`, `widePages`, `sizes`, `outline` and `names` as for
 * writeColouredBook.
 */
export async function openColouredBook(
  t,
  { screen, windowManager, withReducedMotion = false, dark = false, pages = PAGE_COLOURS.length, ...bookOptions } = {},
) {
  let book;
  const app = await launchApp(t, {
    screen,
    windowManager,
    setup(dirs) {
      book = writeColouredBook(join(dirs.files, 'colours.pdf'), pages, bookOptions);
      if (withReducedMotion) reducedMotion(dirs);
      if (dark) darkAppearance(dirs);
    },
    get args() {
      return [book];
    },
  });
  // A landscape first page makes a book of single pages, shown on the left.
  const [width, height] = pageSize(0, bookOptions);
  await waitForSpread(app, `1 / ${pages}쪽`, { pages: width > height ? [0, null] : [null, 0] });
  return app;
}
