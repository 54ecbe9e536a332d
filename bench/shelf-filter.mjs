// bench/shelf-filter.mjs — typing in "책 찾기" on a shelf of thousands, in the real application.
//
//   node bench/shelf-filter.mjs [BOOKS]      (default 2000)
//
// A library of BOOKS small books with stored covers and titles of eight subjects and a number. Once
// every cover is ready, a series of keystrokes is typed into the search field through WebDriver, one
// every 150 ms as a quick typist does: for each, the page's main-thread work from the input event
// until the shelf is laid out again (the finder, the render and the layout a frame needs, not the
// paint); the display frames while typing; and, after the last keystroke (a number that finds books
// from far down the shelf, whose cover images had been let go), the time until every cover in the
// window shows its image. The idle display frame of the same run (a minimal animation, as
// bench/page-turn-frames.mjs uses) is printed beside them.
import { setTimeout as sleep } from 'node:timers/promises';
import { writeLibrary } from '../e2e/fixtures.js';
import { RunningApp } from '../e2e/harness.js';
import { writeBooks } from '../e2e/library-pdfs.mjs';
import { KEYS } from '../e2e/reader-input.js';
import { frameIntervals, loadAverage, median, percentile, until, watchFrames } from './common.mjs';
import { storeCovers } from './stored-library.mjs';

const BOOKS = Number(process.argv[2] ?? 2000);
const SUBJECTS = ['한국사', '세계사', '물리학', '화학 입문', '생물학', '경제학 원론', '철학의 역사', 'Deep Learning'];
const KEY_GAP_MS = 150;
const SETTLE_MS = 8000;
// Typed in turn; the last ones find books from far down the shelf.
const TYPED = ['d', 'e', 'e', 'p', ' ', 'l', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', '1', '9', '7'];

function library(dirs) {
  const paths = writeBooks(`${dirs.files}/books`, BOOKS, { pages: 1 });
  writeLibrary(
    dirs,
    paths.map((path, index) => ({ path, title: `${SUBJECTS[index % SUBJECTS.length]} ${index + 1}`, pageCount: 1 })),
    { firstAddedAt: 0 },
  );
  storeCovers(dirs, paths);
}

// In the page: times each keystroke's work, from the input event (before the finder hears it) until
// the shelf is laid out, and when the first and the last came.
function watchKeystrokes() {
  const watch = { work: [], firstInput: null, lastInput: 0 };
  window.keystrokeWatch = watch;
  let start = 0;
  addEventListener('input', () => (start = performance.now()), { capture: true });
  addEventListener('input', () => {
    document.elementFromPoint(1, 1);
    watch.firstInput ??= start;
    watch.lastInput = start;
    watch.work.push(performance.now() - start);
  });
}

// In the page: ms from the last keystroke until every card in the window shows its cover image, or
// null before then.
function coversShownSinceLastKeystroke() {
  const cards = [...document.querySelectorAll('.book-card')].filter((card) => {
    const box = card.getBoundingClientRect();
    return box.width > 0 && box.bottom > 0 && box.top < innerHeight;
  });
  const shown = new Map(performance.getEntriesByName('library-cover-shown', 'mark').map((mark) => [mark.detail, mark.startTime]));
  const times = [];
  for (const card of cards) {
    const image = card.querySelector('.cover-image');
    if (!image?.complete || image.naturalWidth === 0) return null;
    times.push(shown.get(card.querySelector('.book-open').title) ?? 0);
  }
  return { cards: cards.length, ms: Math.max(0, ...times) - window.keystrokeWatch.lastInput };
}

const app = new RunningApp({ setup: library });
try {
  await app.start();
  await until(
    'every cover',
    () => app.execute((n) => new Set(performance.getEntriesByName('library-cover-ready', 'mark').map((m) => m.detail)).size >= n, BOOKS),
    900000,
    500,
  );
  await sleep(SETTLE_MS);
  await app.execute(watchFrames);
  await app.execute(watchKeystrokes);
  await sleep(3000);
  const idleEnd = await app.execute(() => performance.now());
  const key = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }, { type: 'pause', duration: KEY_GAP_MS }];
  await app.driver.perform([{ type: 'key', id: 'keyboard', actions: ['/', ...TYPED].flatMap((typed) => key(KEYS[typed] ?? typed)) }]);
  const covers = await until('the covers of the found books', () => app.execute(coversShownSinceLastKeystroke), 60000, 50);
  const { frames, work, firstInput, lastInput, count } = await app.execute(() => ({
    frames: window.frameWatch.frames,
    ...window.keystrokeWatch,
    count: document.querySelector('[data-book-count]').textContent,
  }));
  const idle = frameIntervals(frames, 0, idleEnd, []);
  const typing = frameIntervals(frames, firstInput, lastInput + KEY_GAP_MS, []);
  const sorted = [...work].sort((a, b) => a - b);
  const ms = (value) => `${value.toFixed(1)} ms`;
  const idleFrame = median(idle);
  console.log(`load average: ${loadAverage()}`);
  console.log(`${BOOKS} books; ${work.length} keystrokes; the shelf at the end: ${count}`);
  console.log(`idle display frame: ${ms(idleFrame)} (median of ${idle.length})`);
  console.log(`work per keystroke, input to laid out: median ${ms(median(work))}, p95 ${ms(percentile(sorted, 95))}, max ${ms(sorted.at(-1))} (${(median(work) / idleFrame).toFixed(2)}× the idle frame)`);
  console.log(`display frames while typing: median ${ms(median(typing))}, p95 ${ms(percentile(typing, 95))} (${(percentile(typing, 95) / idleFrame).toFixed(1)}× the idle frame), ${typing.length} frames`);
  console.log(`covers of the ${covers.cards} cards in the window after the last keystroke: ${ms(covers.ms)} (${(covers.ms / idleFrame).toFixed(1)} idle frames)`);
} finally {
  await app.close();
}
