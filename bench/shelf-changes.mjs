// bench/shelf-changes.mjs — what one change costs the page on a shelf of thousands, in the real application.
//
//   node bench/shelf-changes.mjs [BOOKS [SMALL]]      (default 2000 200)
//
// A library of BOOKS small books with stored covers, and beside it, in the same run, one of SMALL books.
// In each, once every cover is shown, the page is timed (median of seven) while it brings its layout up
// to date after: a card near the top gets a new status line, a new frame shape or a new child in its
// frame (what a cover's arrival changes); the whole shelf is laid out again (the main area's inner space
// changes); and a font face is added to the document and taken away again, each followed by two display
// frames, as PDF.js does with a book's fonts while it draws a cover. The page's clock ticks in whole
// milliseconds, so a layout is timed as the mean of twenty, a font face as the median of seven. The
// idle display frame (with a minimal animation, as bench/page-turn-frames.mjs uses) is printed beside.
import { setTimeout as sleep } from 'node:timers/promises';
import { RunningApp } from '../e2e/harness.js';
import { median, until } from './common.mjs';
import { libraryOf, storeCovers } from './stored-library.mjs';

const [BOOKS, SMALL] = [2000, 200].map((fallback, index) => Number(process.argv[2 + index] ?? fallback));
const SETTLE_MS = 8000;

// In the page: the timings, in milliseconds.
async function changeTimings() {
  const LAYOUTS = 20;
  const FONT_ROUNDS = 7;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const twoFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  // A hit test needs the whole layout up to date.
  const layOut = () => document.elementFromPoint(1, 1);
  const card = document.querySelectorAll('.book-card')[2];
  const frame = card.querySelector('.cover');
  const laidOut = (change) => {
    let total = 0;
    for (let round = 0; round < LAYOUTS; round += 1) {
      change(round);
      const start = performance.now();
      layOut();
      total += performance.now() - start;
    }
    return total / LAYOUTS;
  };
  const framed = async (change) => {
    const times = [];
    for (let round = 0; round < FONT_ROUNDS; round += 1) {
      const start = performance.now();
      await change(round);
      times.push(performance.now() - start);
    }
    return median(times);
  };

  const square = document.createElement('div');
  square.style.cssText = 'position:fixed;left:0;bottom:0;width:24px;height:24px;background:#888;will-change:transform';
  document.body.append(square);
  const frames = [];
  let animating = true;
  const animate = (time) => {
    frames.push(time);
    square.style.transform = `scaleX(${0.5 + ((time / 1000) % 1) / 2})`;
    if (animating) requestAnimationFrame(animate);
  };
  requestAnimationFrame(animate);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  animating = false;
  square.remove();

  layOut();
  return {
    idleFrame: median(frames.slice(1).map((time, index) => time - frames[index])),
    statusLine: laidOut((round) => (card.querySelector('.book-meta').textContent = `새 책 · ${round + 1}쪽`)),
    frameShape: laidOut((round) => (frame.style.aspectRatio = String(0.7 + (round % 2) / 50))),
    frameChild: laidOut((round) => frame.replaceChildren(Object.assign(document.createElement('span'), { textContent: round }))),
    wholeShelf: laidOut((round) => (document.querySelector('.library-main').style.paddingLeft = `${40 + (round % 2)}px`)),
    fontFace: await framed(async (round) => {
      const face = new FontFace(`bench-face-${round}`, 'local(DejaVu Sans)');
      document.fonts.add(face);
      await twoFrames();
      document.fonts.delete(face);
      await twoFrames();
    }),
  };
}

async function timeShelf(count) {
  const app = new RunningApp({ setup: (dirs) => storeCovers(dirs, libraryOf(dirs, 'books', count, { pages: 1, pageCount: 1 })) });
  try {
    await app.start();
    await until(
      'every cover',
      () => app.execute((n) => performance.getEntriesByName('library-cover-ready', 'mark').length >= n, count),
      600000,
      250,
    );
    await sleep(SETTLE_MS);
    return await app.execute(changeTimings);
  } finally {
    await app.close();
  }
}

const ms = (value) => `${value.toFixed(1)} ms`;
const small = await timeShelf(SMALL);
const large = await timeShelf(BOOKS);
for (const [what, key] of [
  ['one status line', 'statusLine'],
  ['one frame shape', 'frameShape'],
  ['one frame child', 'frameChild'],
  ['the whole shelf', 'wholeShelf'],
  ['a font face added and removed, with two frames after each', 'fontFace'],
]) {
  console.log(`${what}: ${ms(large[key])} with ${BOOKS} books, ${ms(small[key])} with ${SMALL} (${(large[key] / Math.max(small[key], 0.1)).toFixed(1)}×)`);
}
console.log(`idle display frame: ${ms(large.idleFrame)} with ${BOOKS} books, ${ms(small.idleFrame)} with ${SMALL}`);
