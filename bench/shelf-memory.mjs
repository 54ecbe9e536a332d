// bench/shelf-memory.mjs — memory of a shelf that has been looked through, in the real application.
//
//   node bench/shelf-memory.mjs [SMALL [LARGE]]    (default 200 2000; CHAEKPYEOLCHIM_BINARY picks the binary)
//
// Two libraries of small generated books whose covers are all stored (bench/stored-library.mjs), of
// SMALL and of LARGE books. Each starts, waits until every cover is ready, is scrolled from the top of
// the shelf to its end a window at a time (each window's covers shown before the next) and back to the
// top, and then the memory of all the app's processes is read (bench/app-processes.mjs). Printed:
// the memory of each and LARGE ÷ SMALL. What the shelf holds for covers out of sight shows here; a
// fresh import, which scrolls nothing, is measured by bench/library-import.mjs.
import { RunningApp } from '../e2e/harness.js';
import { findHost, mib, sampleMemory } from './app-processes.mjs';
import { loadAverage, until } from './common.mjs';
import { libraryOf, storeCovers } from './stored-library.mjs';

const [SMALL, LARGE] = [200, 2000].map((fallback, index) => Number(process.argv[2 + index] ?? fallback));
const TIMEOUT_MS = 20 * 60 * 1000;

// In the page: every book's cover ready to show.
const everyCoverReady = (count) => new Set(performance.getEntriesByName('library-cover-ready', 'mark').map((mark) => mark.detail)).size >= count;

// In the page: scrolls one window further once every card in the window shows its image; true at the end.
function nextWindow(direction) {
  const main = document.querySelector('.library-main');
  const inWindow = [...document.querySelectorAll('.book-card')].filter((card) => {
    const box = card.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight;
  });
  if (!inWindow.every((card) => card.querySelector('.cover-image')?.complete)) return false;
  const before = main.scrollTop;
  main.scrollTop += direction * main.clientHeight;
  return main.scrollTop === before;
}

async function lookedThrough(count) {
  const app = new RunningApp({ setup: (dirs) => storeCovers(dirs, libraryOf(dirs, 'books', count, { pages: 1 })) });
  try {
    await app.start();
    await until('every cover', () => app.execute(everyCoverReady, count), TIMEOUT_MS, 250);
    for (const direction of [1, -1]) await until('the end of the shelf', () => app.execute(nextWindow, direction), TIMEOUT_MS, 100);
    return await sampleMemory(findHost(), `${count} books, looked through`);
  } finally {
    await app.close();
  }
}

const small = await lookedThrough(SMALL);
const large = await lookedThrough(LARGE);
for (const field of ['rss', 'pss']) {
  const [before, after] = [small, large].map((memory) => memory[`total.${field}`]);
  console.log(
    `load ${loadAverage()}; memory of all processes (${field.toUpperCase()}) with the shelf looked through: ` +
      `${mib(before)} MiB with ${SMALL} books, ${mib(after)} MiB with ${LARGE} (${(after / before).toFixed(2)}×, goal ≤ 1.2×)`,
  );
}
