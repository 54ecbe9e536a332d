#!/usr/bin/env node
// bench/scanned-turns.mjs — a reader stepping through the scanned book at a steady pace, in the real
// application: does each landing find both of its pages already rendered?
//
//   node bench/scanned-turns.mjs [SPREADS [INTERVAL_MS]]   (default 40 spreads, one every 500 ms;
//                                   CHAEKPYEOLCHIM_CORPUS picks the corpus, CHAEKPYEOLCHIM_BINARY the binary)
//
// The corpus's 400-page scanned book (122 MiB, read by ranges) opens from the command line on its
// first spread. Once the cover is drawn and no page has been rendered for a second, the right
// arrow key is pressed once every INTERVAL_MS, on a fixed schedule that does not wait for the
// turns, SPREADS times. A turn whose leaf
// appears in the same task as the page label's change found both of its pages rendered; any other
// waited for a rendering. Printed: per turn, ready or not, the time from the key press to the leaf,
// and how many turns found their pages ready.
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { median, until, waitForReaderAtRest } from './common.mjs';

const SPREADS = Number(process.argv[2] ?? 40);
const INTERVAL_MS = Number(process.argv[3] ?? 500);
const RIGHT = '\uE014';

const book = corpusBook('scanned-book.pdf');
const app = new RunningApp({ args: [book] });
try {
  await app.start();
  await waitForReaderAtRest(app);
  const press = () =>
    app.driver.perform([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: RIGHT }, { type: 'keyUp', value: RIGHT }] }]);

  // Wall-clock times: the page's are converted with its time origin.
  const pressedAt = [];
  const start = Date.now();
  for (let i = 0; i < SPREADS; i += 1) {
    await sleep(Math.max(0, start + i * INTERVAL_MS - Date.now()));
    pressedAt.push(Date.now());
    await press();
  }
  const { turns, origin } = await until(
    'the last turn to land',
    () =>
      app.execute((count) => {
        const { turns } = window.pageTurnWatch;
        return turns.length === count && turns.at(-1).hiddenAt !== undefined ? { turns, origin: performance.timeOrigin } : null;
      }, SPREADS),
    120000,
    100,
  );

  const waits = turns.map(({ shownAt }, i) => origin + shownAt - pressedAt[i]);
  const ready = turns.filter(({ pagesReady }) => pagesReady).length;
  console.log(`${book}: ${SPREADS} spreads, a key press every ${INTERVAL_MS} ms`);
  console.log(`per turn (ready or WAITED, key press → leaf): ${turns.map(({ pagesReady }, i) => `${pagesReady ? 'ready' : 'WAITED'} ${waits[i].toFixed(0)} ms`).join(', ')}`);
  console.log(`key press → leaf: median ${median(waits).toFixed(0)} ms, worst ${Math.max(...waits).toFixed(0)} ms`);
  console.log(`landings that found both pages rendered: ${ready} of ${turns.length}`);
} finally {
  await app.close();
}
