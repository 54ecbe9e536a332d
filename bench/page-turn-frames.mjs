#!/usr/bin/env node
// bench/page-turn-frames.mjs — display frames during page turns, in the real application.
//
//   node bench/page-turn-frames.mjs [BOOK]
//
// BOOK defaults to the corpus's scanned book, made under build/corpus by ../shared/corpus/make-corpus;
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
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { RunningApp, repoRoot } from '../e2e/harness.js';

const TURNS = 20;
const REFERENCE_MS = 2000;
const KEY = { right: '\uE014', left: '\uE012' };

function defaultBook() {
  const corpus = join(repoRoot, 'build', 'corpus');
  const book = join(corpus, 'scanned-book.pdf');
  if (!existsSync(book)) {
    const made = spawnSync(join(repoRoot, '..', 'shared', 'corpus', 'make-corpus'), [corpus], { stdio: 'inherit' });
    if (made.status !== 0) throw new Error('make-corpus failed');
  }
  return book;
}

async function until(what, check, timeoutMs = 60000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

/**
 * In the page: display-frame timestamps, page renderings (PDF.js draws each page into a canvas
 * outside the document, then the reader takes a bitmap of it), and for each turn when its leaf
 * appeared and disappeared and whether it appeared in the same task as the page label's change.
 */
function installProbe() {
  const probe = { frames: [], renders: [], turns: [], recording: false };
  window.pageTurnProbe = probe;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (!this.isConnected) probe.renders.push(performance.now());
    return getContext.apply(this, args);
  };
  const frame = (timestamp) => {
    if (probe.recording) probe.frames.push(timestamp);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);

  const flipper = document.querySelector('[data-flipper]');
  const label = document.querySelector('[data-page-label]');
  let labelTask = false;
  new MutationObserver(() => {
    labelTask = true;
    setTimeout(() => (labelTask = false));
  }).observe(label, { childList: true });
  let shown = !flipper.hidden;
  new MutationObserver(() => {
    if (flipper.hidden === shown) {
      shown = !flipper.hidden;
      const now = performance.now();
      if (shown) probe.turns.push({ shownAt: now, pagesReady: labelTask });
      else if (probe.turns.length) probe.turns.at(-1).hiddenAt = now;
    }
  }).observe(flipper, { attributes: true, attributeFilter: ['hidden'] });
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const intervals = (times) => times.slice(1).map((time, i) => time - times[i]);
const ms = (value) => `${value.toFixed(1)} ms`;

async function main() {
  const book = process.argv[2] ?? defaultBook();
  const app = new RunningApp({ args: [book] });
  try {
    await app.start();
    const label = () => app.execute(() => document.querySelector('[data-page-label]').textContent);
    const rendered = () => app.execute(() => document.querySelector('[data-page="right"]').width > 0);
    await until('the first spread', rendered, 120000);
    await app.execute(installProbe);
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
      );
    };

    for (let step = 0; step < 4; step += 1) await turn(KEY.right);
    await turn(KEY.left);
    await until('two seconds without a page rendering', () =>
      app.execute(() => performance.now() - (window.pageTurnProbe.renders.at(-1) ?? 0) > 2000),
    120000, 250);

    await app.execute(() => (window.pageTurnProbe.recording = true));
    await sleep(REFERENCE_MS);
    const idleFrames = await app.execute(() => window.pageTurnProbe.frames.splice(0));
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
            resolve(window.pageTurnProbe.frames.splice(0));
          };
          requestAnimationFrame(frame);
        }),
      REFERENCE_MS,
    );
    const startedAt = await app.execute(() => {
      window.pageTurnProbe.turns = [];
      return performance.now();
    });
    for (let i = 0; i < TURNS; i += 1) await turn(i % 2 === 0 ? KEY.right : KEY.left);
    const { frames, turns, renders } = await app.execute(() => {
      window.pageTurnProbe.recording = false;
      return window.pageTurnProbe;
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
