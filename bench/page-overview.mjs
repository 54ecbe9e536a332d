#!/usr/bin/env node
// bench/page-overview.mjs — the page overview of the scanned book and of the text book in the real
// application: how soon its first screen of thumbnails is complete, how smoothly the whole grid
// scrolls, how many bytes it reads and how much memory it holds.
//
//   node bench/page-overview.mjs [SCREENS_PER_SECOND [BOOK...]]   (default 1, and both books;
//                                   CHAEKPYEOLCHIM_CORPUS picks the corpus, CHAEKPYEOLCHIM_BINARY the binary)
//
// Each book, in a fresh application: the corpus's 400-page scanned book (122 MiB, read by ranges),
// then its 300-page text book (read whole), opens from the command line on its first spread; once no page has been rendered for a second, the idle display frames are recorded
// for 2 s. Then the key O is pressed. Printed:
// (a) the time from the key press until every page image of the grid's first screen is drawn, next
//     to `mutool draw` of the same pages at the same height;
// (b) display-frame intervals while the grid is scrolled from top to bottom at a steady pace
//     (SCREENS_PER_SECOND grid heights a second), against the idle frames and against the same scroll
//     with the grid's cells hidden (what scrolling the overlay costs by itself);
// (c) bytes read from the host from the key press until the whole grid has been scrolled and its
//     last screen drawn, against the lengths of the image streams of the pages drawn (a book without
//     images: the bytes alone);
// (d) memory of all the application's processes after the first screen and after the scroll.
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { findHost, mib, sampleMemory } from './app-processes.mjs';
import { countHostReads, frameIntervals, mutoolMs, percentile, until, waitForReaderAtRest } from './common.mjs';

const SCREENS_PER_SECOND = Number(process.argv[2] ?? 1);
const BOOKS = process.argv.length > 3 ? process.argv.slice(3) : ['scanned-book.pdf', 'text-book.pdf'];
const IDLE_MS = 2000;
const O_KEY = 'o';
const MiB = 1024 * 1024;

const frameFigures = (frames) => {
  const gaps = frameIntervals(frames, -Infinity, Infinity, []);
  return `p50 ${percentile(gaps, 50).toFixed(1)} ms, p95 ${percentile(gaps, 95).toFixed(1)} ms, worst ${gaps.at(-1).toFixed(1)} ms (${gaps.length} frames)`;
};

/** Bytes of the image streams on each page (1-based), by MuPDF. */
function imageBytes(path, pages) {
  const show = (paths) => {
    const result = spawnSync('mutool', ['show', path, ...paths], { encoding: 'utf8', maxBuffer: 64 * MiB });
    if (result.status !== 0) throw new Error(`mutool show failed: ${result.stderr}`);
    return result.stdout;
  };
  const names = pages.map((page) => [...show([`pages/${page}/Resources/XObject`]).matchAll(/\/(\S+) \d+ 0 R/g)].map((m) => m[1]));
  const lengthPaths = pages.flatMap((page, i) => names[i].map((name) => `pages/${page}/Resources/XObject/${name}/Length`));
  if (lengthPaths.length === 0) return 0;
  return show(lengthPaths)
    .split('\n')
    .filter(Boolean)
    .reduce((sum, line) => sum + Number(line), 0);
}

// In the page: notes every page image the grid draws (the page indices), and from `watchFirstScreen`
// on, the first display frame at which every page box of the grid's view shows its image.
function watchOverview() {
  const watch = { drawnPages: new Set(), firstScreenAt: null };
  window.overviewWatch = watch;
  const grid = document.querySelector('[data-overview-grid]');
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node instanceof HTMLCanvasElement) watch.drawnPages.add(Number(node.parentElement.dataset.overviewPage));
      }
    }
  }).observe(grid, { childList: true, subtree: true });
  window.viewDrawn = () => {
    const overview = document.querySelector('[data-page-overview]');
    if (overview.hidden) return false;
    const view = overview.getBoundingClientRect();
    const boxes = [...document.querySelectorAll('[data-overview-page]')].filter((box) => {
      const rect = box.getBoundingClientRect();
      return rect.bottom > view.top && rect.top < view.bottom;
    });
    return boxes.length > 0 && boxes.every((box) => box.querySelector('canvas')?.width > 0);
  };
  window.watchFirstScreen = () => {
    const check = (timestamp) => {
      if (window.viewDrawn()) watch.firstScreenAt = timestamp;
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  };
}

// In the page: scrolls the grid from top to bottom by a steady number of pixels a display frame's
// worth of time, recording frames meanwhile; resolves at the bottom.
function scrollGrid(screensPerSecond) {
  const scroller = document.querySelector('[data-page-overview]');
  const pxPerMs = (scroller.clientHeight * screensPerSecond) / 1000;
  const watch = window.pageTurnWatch;
  scroller.scrollTop = 0;
  watch.frames = [];
  watch.recording = true;
  const start = performance.now();
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      const bottom = scroller.scrollHeight - scroller.clientHeight;
      scroller.scrollTop = Math.min(bottom, (performance.now() - start) * pxPerMs);
      if (scroller.scrollTop >= bottom) {
        clearInterval(timer);
        watch.recording = false;
        resolve({ ms: performance.now() - start, px: bottom, frames: watch.frames });
      }
    }, 16);
  });
}

async function measure(name) {
  const book = corpusBook(name);
  const app = new RunningApp({ args: [book] });
  try {
    await app.start();
    const host = findHost();
    await waitForReaderAtRest(app);
    const idleFrames = await app.execute(async (ms) => {
      const watch = window.pageTurnWatch;
      watch.frames = [];
      watch.recording = true;
      await new Promise((resolve) => setTimeout(resolve, ms));
      watch.recording = false;
      return watch.frames;
    }, IDLE_MS);

    await app.execute(countHostReads);
    await app.execute(watchOverview);
    const pressedAt = await app.execute(() => {
      window.hostReads.counting = true;
      window.pageTurnWatch.frames = [];
      window.pageTurnWatch.recording = true;
      window.watchFirstScreen();
      return performance.now();
    });
    await app.driver.perform([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: O_KEY }, { type: 'keyUp', value: O_KEY }] }]);
    const firstScreenAt = await until('the first screen of thumbnails', () => app.execute(() => window.overviewWatch.firstScreenAt), 120000, 50);
    const openingFrames = await app.execute(() => {
      window.pageTurnWatch.recording = false;
      return window.pageTurnWatch.frames;
    });
    const firstScreen = await app.execute(() => {
      const view = document.querySelector('[data-page-overview]').getBoundingClientRect();
      const shown = [...document.querySelectorAll('[data-overview-page]')].filter((box) => {
        const rect = box.getBoundingClientRect();
        return rect.bottom > view.top && rect.top < view.bottom;
      });
      return { pages: shown.map((box) => Number(box.dataset.overviewPage)), height: shown[0].querySelector('canvas').height };
    });
    const firstMemory = await sampleMemory(host, 'after the first screen');

    const scroll = await app.execute(scrollGrid, SCREENS_PER_SECOND);
    await until('the last screen of thumbnails', () => app.execute(() => window.viewDrawn()), 300000, 100);
    await sleep(1000);
    const reads = await app.execute(() => ({ ...window.hostReads, drawnPages: [...window.overviewWatch.drawnPages] }));
    const lastMemory = await sampleMemory(host, 'after scrolling the whole grid');
    // The reference: the same scroll of the same grid with nothing in its cells painted.
    await app.execute(() => {
      const style = document.createElement('style');
      style.textContent = '.overview-cell { visibility: hidden; }';
      document.head.append(style);
    });
    const emptyScroll = await app.execute(scrollGrid, SCREENS_PER_SECOND);

    const firstMs = firstScreenAt - pressedAt;
    const mutool = mutoolMs(book, firstScreen.height, firstScreen.pages.map((page) => page + 1));
    const images = imageBytes(book, reads.drawnPages.map((page) => page + 1));
    console.log(`${book}: page overview, thumbnails ${firstScreen.height} px high`);
    console.log(
      `(a) O → first screen of ${firstScreen.pages.length} page images drawn: ${firstMs.toFixed(0)} ms; ` +
        `mutool draw of the same pages: ${mutool.toFixed(0)} ms; app ÷ mutool ${(firstMs / mutool).toFixed(1)}× (goal ≤ 1000 ms)`,
    );
    console.log(`(b) idle frames: ${frameFigures(idleFrames)}`);
    console.log(`    while the first screen is made, the grid still: ${frameFigures(openingFrames)}`);
    console.log(
      `    scrolling ${scroll.px} px in ${(scroll.ms / 1000).toFixed(1)} s (${SCREENS_PER_SECOND} screen a second): ${frameFigures(scroll.frames)} (goal p95 ≤ 50 ms)`,
    );
    console.log(`    the same scroll with the cells hidden (reference): ${frameFigures(emptyScroll.frames)}`);
    const against =
      images > 0
        ? `image streams of the ${reads.drawnPages.length} pages drawn: ${(images / MiB).toFixed(1)} MiB; ratio ${(reads.bytes / images).toFixed(2)}× (goal ≤ 1.5×)`
        : `the ${reads.drawnPages.length} pages drawn hold no images`;
    console.log(`(c) read from the host: ${reads.reads} range reads, ${(reads.bytes / MiB).toFixed(1)} MiB; ${against}`);
    console.log(
      `(d) memory of all processes: ${mib(firstMemory['total.rss'])} → ${mib(lastMemory['total.rss'])} MiB RSS ` +
        `(${(lastMemory['total.rss'] / firstMemory['total.rss']).toFixed(2)}×), ${mib(firstMemory['total.pss'])} → ${mib(lastMemory['total.pss'])} MiB PSS ` +
        `(${(lastMemory['total.pss'] / firstMemory['total.pss']).toFixed(2)}×) (goal ≤ 1.2×)`,
    );
  } finally {
    await app.close();
  }
}

for (const name of BOOKS) await measure(name);
