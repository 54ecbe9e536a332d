#!/usr/bin/env node
// bench/page-turn-frames.mjs — display frames during page turns, in the real application.
//
//   node bench/page-turn-frames.mjs [BOOK]
//
// BOOK defaults to the corpus's scanned book (CHAEKPYEOLCHIM_CORPUS picks the corpus, else build/corpus);
// CHAEKPYEOLCHIM_BINARY picks the binary (default build/chaekpyeolchim).
//
// The book opens on its first spread and is turned to spread 4 and back to 3, which renders every
// page that turns between spreads 3 and 4 need (the spreads two either side of each). Once no page
// has been rendered for two seconds, the display-frame interval of the idle reader is measured as
// the reference, and that of a minimal animation (a 100 px square scaled on every frame) as a
// second one: on a machine without a GPU every changed frame costs a composite of the window. Then
// 20 turns alternate between spreads 3 and 4, each waiting for the one before to land. Printed: the
// frame intervals during turns (median, 95th percentile, worst) against both references, whether
// each turn found both of its pages already rendered (its leaf appeared in the task that changed
// the page label), and how many pages were rendered while the turns ran.
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { until, watchPageTurns } from './common.mjs';

const TURNS = 20;
const REFERENCE_MS = 2000;
const KEY = { right: '\uE014', left: '\uE012' };

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const intervals = (times) => times.slice(1).map((time, i) => time - times[i]);
const ms = (value) => `${value.toFixed(1)} ms`;

async function main() {
  const book = process.argv[2] ?? corpusBook('scanned-book.pdf');
  const app = new RunningApp({ args: [book] });
  try {
    await app.start();
    const label = () => app.execute(() => document.querySelector('[data-page-label]').textContent);
    const rendered = () => app.execute(() => document.querySelector('[data-page="right"]').width > 0);
    await until('the first spread', rendered, 120000);
    await app.execute(watchPageTurns);
    const press = (value) =>
      app.driver.perform([
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] },
      ]);
    const turn = async (key) => {
      const before = await label();
      await press(key);
      await until('the turn to land', async () =>
        app.execute((before) => {
          const flipper = document.querySelector('[data-flipper]');
          return document.querySelector('[data-page-label]').textContent !== before && flipper.hidden;
        }, before),
        60000,
        50,
      );
    };

    for (let step = 0; step < 4; step += 1) await turn(KEY.right);
    await turn(KEY.left);
    await until('two seconds without a page rendering', () =>
      app.execute(() => performance.now() - (window.pageTurnWatch.renders.at(-1) ?? 0) > 2000),
    120000, 250);

    await app.execute(() => (window.pageTurnWatch.recording = true));
    await sleep(REFERENCE_MS);
    const idleFrames = await app.execute(() => window.pageTurnWatch.frames.splice(0));
    const minimalFrames = await app.execute(
      (duration) =>
        new Promise((resolve) => {
          const square = document.createElement('div');
          square.style.cssText =
            'position:fixed;left:0;top:0;width:100px;height:100px;background:#888;will-change:transform';
          document.body.append(square);
          const start = performance.now();
          const frame = (time) => {
            square.style.transform = `scaleX(${1 - ((time - start) / duration) * 0.5})`;
            if (time - start < duration) return requestAnimationFrame(frame);
            square.remove();
            resolve(window.pageTurnWatch.frames.splice(0));
          };
          requestAnimationFrame(frame);
        }),
      REFERENCE_MS,
    );
    const startedAt = await app.execute(() => {
      window.pageTurnWatch.turns = [];
      return performance.now();
    });
    for (let i = 0; i < TURNS; i += 1) await turn(i % 2 === 0 ? KEY.right : KEY.left);
    const { frames, turns, renders } = await app.execute(() => {
      window.pageTurnWatch.recording = false;
      return window.pageTurnWatch;
    });

    const median = (times) => percentile([...intervals(times)].sort((a, b) => a - b), 50);
    const display = median(idleFrames);
    const minimal = median(minimalFrames);
    // Frame intervals that end while a leaf is shown or when it lands.
    const turnIntervals = intervals(frames).filter((_, i) => {
      const end = frames[i + 1];
      return turns.some(({ shownAt, hiddenAt }) => end > shownAt && end <= hiddenAt + display);
    });
    const sorted = [...turnIntervals].sort((a, b) => a - b);
    const rendersDuringTurns = renders.filter((time) => time >= startedAt).length;
    console.log(`book: ${book}`);
    console.log(`turns: ${turns.length}, frames during turns: ${turnIntervals.length}`);
    console.log(`display interval (idle reader, median of ${idleFrames.length - 1}): ${ms(display)}`);
    console.log(`minimal animation (a square scaled per frame, median of ${minimalFrames.length - 1}): ${ms(minimal)}`);
    for (const [name, value] of [
      ['median', percentile(sorted, 50)],
      ['95th percentile', percentile(sorted, 95)],
      ['worst', sorted.at(-1)],
    ]) {
      const ratios = `${(value / display).toFixed(2)} × display interval, ${(value / minimal).toFixed(2)} × minimal`;
      console.log(`frame interval during turns, ${name}: ${ms(value)} = ${ratios} animation`);
    }
    console.log(
      `turn lengths: ${turns.map(({ shownAt, hiddenAt }) => ((hiddenAt - shownAt) / 1000).toFixed(3)).join(' ')} s`,
    );
    const ready = turns.map(({ pagesReady }) => (pagesReady ? 'yes' : 'NO'));
    console.log(`both pages already rendered at each landing: ${ready.join(' ')}`);
    console.log(`pages rendered while the turns ran: ${rendersDuringTurns}`);
  } finally {
    await app.close();
  }
}

await main();
