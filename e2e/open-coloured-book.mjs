// e2e/open-coloured-book.mjs — the app launched on the coloured book (page-turn-book.mjs), its first
// spread shown.
import { join } from 'node:path';
import { reducedMotion } from './fixtures.js';
import { launchApp } from './harness.js';
import { writeColouredBook } from './page-turn-book.mjs';
import { waitForSpread } from './reader-state.js';

/**
 * Options: `screen` as for launchApp, `withReducedMotion` to land every page turn at once, `sizes`
 * of pages as for writeColouredBook.
 */
export async function openColouredBook(t, { screen, withReducedMotion = false, sizes } = {}) {
  let book;
  const app = await launchApp(t, {
    screen,
    setup(dirs) {
      book = writeColouredBook(join(dirs.files, 'colours.pdf'), undefined, { sizes });
      if (withReducedMotion) reducedMotion(dirs);
    },
    get args() {
      return [book];
    },
  });
  await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
  return app;
}
