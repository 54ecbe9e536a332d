// bench/common.mjs — helpers the Node benchmarks share: waiting in the benchmark, a median, MuPDF's time,
// the web processes' page faults, watches in the page that note when the reader starts opening, when
// each page surface is drawn and which bytes a click brought from the host, opening a book from its
// card and going back, and display frames.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

/** The machine's load average over 1, 5 and 15 minutes, to print beside figures taken on a shared machine. */
export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Polls `check` until it gives something truthy, and gives that back. */
export async function until(what, check, timeoutMs, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

/** Median wall time of three runs of `mutool draw` rendering `pages` (1-based) of `path` `height` px high. */
export function mutoolMs(path, height, pages) {
  const runs = [];
  for (let run = 0; run < 3; run += 1) {
    const started = process.hrtime.bigint();
    const result = spawnSync('mutool', ['draw', '-q', '-F', 'pnm', '-o', '/dev/null', '-h', String(height), path, pages.join(',')]);
    if (result.status !== 0) throw new Error(`mutool draw failed: ${result.stderr}`);
    runs.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(runs);
}

/** Wall time of `mutool draw` rendering page 1 of each book `height` px high, one process after another. */
export function mutoolEachMs(paths, height) {
  const started = process.hrtime.bigint();
  for (const path of paths) {
    const result = spawnSync('mutool', ['draw', '-q', '-F', 'pnm', '-o', '/dev/null', '-h', String(height), path, '1']);
    if (result.status !== 0) throw new Error(`mutool draw failed: ${result.stderr}`);
  }
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// In the page: notes when the reader starts opening (readerTimes.openedAt) and when each page
// surface was last drawn with a page; bothDrawnSince(t) gives the later of the two draws if both came
// after t.
export function watchReader() {
  const root = document.querySelector('[data-view="reader"]');
  const sides = ['left', 'right'].map((side) => document.querySelector(`[data-page="${side}"]`));
  const times = { openedAt: null, drawn: new Map() };
  window.readerTimes = times;
  window.bothDrawnSince = (since) => {
    const all = sides.map((surface) => times.drawn.get(surface) ?? -1);
    return all.every((time) => time > since) ? Math.max(...all) : null;
  };
  new MutationObserver(() => {
    if (!root.hidden && times.openedAt === null) times.openedAt = performance.now();
  }).observe(root, { attributes: true, attributeFilter: ['hidden'] });
  for (const surface of sides) {
    new MutationObserver(() => {
      if (surface.width > 0) times.drawn.set(surface, performance.now());
    }).observe(surface, { attributes: true, attributeFilter: ['width', 'height'] });
  }
}

/**
 * In the page: display-frame timestamps, page renderings (PDF.js draws each page into a canvas
 * outside the document, then the reader takes a bitmap of it), and for each turn when its leaf
 * appeared and disappeared and whether it appeared in the same task as the page label's change.
 */
export function watchPageTurns() {
  const watch = { frames: [], renders: [], turns: [], recording: false };
  window.pageTurnWatch = watch;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (!this.isConnected) watch.renders.push(performance.now());
    return getContext.apply(this, args);
  };
  const frame = (timestamp) => {
    if (watch.recording) watch.frames.push(timestamp);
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
      if (shown) watch.turns.push({ shownAt: now, pagesReady: labelTask });
      else if (watch.turns.length) watch.turns.at(-1).hiddenAt = now;
    }
  }).observe(flipper, { attributes: true, attributeFilter: ['hidden'] });
}

/**
 * In the page: while `window.hostReads.counting` is set, counts the book's range reads and their
 * bytes, through the fast path or through ipc:// for what it does not answer.
 */
export function countHostReads() {
  const count = { counting: false, reads: 0, bytes: 0 };
  window.hostReads = count;
  const fastRead = window.__chaekpyeolchimReadRange;
  if (typeof fastRead === 'function') {
    window.__chaekpyeolchimReadRange = async (...args) => {
      const bytes = await fastRead(...args);
      if (bytes && count.counting) {
        count.reads += 1;
        count.bytes += bytes.length;
      }
      return bytes;
    };
  }
  const fetchFromPage = window.fetch;
  window.fetch = (url, init) => {
    if (String(url).endsWith('/read_range') && count.counting) {
      count.reads += 1;
      count.bytes += JSON.parse(init.body).length;
    }
    return fetchFromPage(url, init);
  };
}

/** Minor page faults taken so far by the web processes running on this machine (WebKit names them so). */
export function webProcessFaults() {
  let faults = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue; // it ended meanwhile
    }
    // pid (comm) state ppid pgrp session tty_nr tpgid flags minflt …; comm may hold spaces.
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (name.startsWith('WebKitWebProces') && fields[0] !== 'Z') faults += Number(fields[7]);
  }
  return faults;
}

/**
 * In the page (after `watchReader`): when the reader shows a spread drawn after `since` (no turn
 * under way, one page surface drawn since, the other one too or empty: a spread of one page), the
 * time of its last draw; otherwise false.
 */
export function landedSince(since) {
  const surfaces = ['left', 'right'].map((side) => document.querySelector(`[data-page="${side}"]`));
  const times = surfaces.map((surface) => window.readerTimes.drawn.get(surface) ?? -1);
  const drawn = times.map((time) => time > since);
  const reader = document.querySelector('[data-view="reader"]');
  const message = document.querySelector('[data-reader-message]');
  if (!reader.hidden && !message.hidden && !message.textContent.endsWith('…')) throw new Error(message.textContent);
  const landed =
    !reader.hidden &&
    document.querySelector('[data-flipper]').hidden &&
    drawn.some(Boolean) &&
    surfaces.every((surface, i) => drawn[i] || surface.width === 0);
  return landed && Math.max(...times);
}

export const now = (app) => app.execute(() => performance.now());

/** Waits until the reader shows a spread drawn after `since` and gives the time of its last draw. */
export function waitForLanding(app, since, what) {
  return until(what, () => app.execute(landedSince, since), 120000, 50);
}

/** Opens the book from its card and gives the milliseconds from the click until its spread was drawn. */
export async function openFromLibrary(app, path) {
  // A card far down a long shelf is laid out only once it is near the window: bring it there first.
  await app.execute(
    (title) =>
      new Promise((resolve) => {
        [...document.querySelectorAll('.book-card .book-open')].find((open) => open.title === title).scrollIntoView({ block: 'center' });
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }),
    path,
  );
  const since = await now(app);
  await app.driver.click(await app.driver.find(`.book-card .book-open[title="${path}"]`));
  return (await waitForLanding(app, since, `${basename(path)} to open`)) - since;
}

export async function backToLibrary(app) {
  await app.driver.click(await app.driver.find('[data-back]'));
  await app.waitFor(() => !document.querySelector('[data-view="library"]').hidden);
}

/**
 * Waits until the library has stored the first book's cover (its opening for the cover is closed
 * again by then) and the page has settled, then starts counting what the next click opens
 * (countHostReads, watchOpening).
 */
export async function watchOpeningFromLibrary(app) {
  const covers = join(app.dataDir, 'covers');
  await until('the cover', () => existsSync(covers) && readdirSync(covers).length > 0, 180000, 250);
  await sleep(1500);
  await app.execute(countHostReads);
  await app.execute(watchOpening);
}

/**
 * Waits for the reader's first spread, watches page turns (watchPageTurns) and waits until no page
 * has been rendered for a second: the spreads around the first one are rendered by then.
 */
export async function waitForReaderAtRest(app) {
  await until('the first spread', () => app.execute(() => document.querySelector('[data-page="right"]').width > 0), 120000, 50);
  await app.execute(watchPageTurns);
  const watchedAt = await app.execute(() => performance.now());
  await until('a second without a page rendering', () =>
    app.execute((since) => performance.now() - Math.max(since, ...window.pageTurnWatch.renders) > 1000, watchedAt),
  60000, 100);
}

// In the page: from the next click on, counts the range reads (countHostReads must have run) and
// notes when each page surface is drawn.
export function watchOpening() {
  const watch = { clickedAt: null, drawn: {} };
  window.openingWatch = watch;
  document.addEventListener(
    'click',
    () => {
      watch.clickedAt ??= performance.now();
      window.hostReads.counting = true;
    },
    { capture: true },
  );
  for (const side of ['left', 'right']) {
    const surface = document.querySelector(`[data-page="${side}"]`);
    new MutationObserver(() => {
      if (surface.width > 0 && watch.clickedAt !== null) watch.drawn[side] ??= performance.now();
    }).observe(surface, { attributes: true, attributeFilter: ['width', 'height'] });
  }
}

// In the page: every display frame (window.frameWatch.frames). WebKit makes no frame while nothing on
// the page changes, so a minimal animation (a small square scaled on every frame, as
// bench/page-turn-frames.mjs uses) asks for one each time.
export function watchFrames() {
  const watch = { frames: [] };
  window.frameWatch = watch;
  const square = document.createElement('div');
  square.style.cssText = 'position:fixed;left:0;bottom:0;width:24px;height:24px;background:#888;will-change:transform';
  document.body.append(square);
  const frame = (time) => {
    watch.frames.push(time);
    square.style.transform = `scaleX(${0.5 + ((time / 1000) % 1) / 2})`;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

/** Intervals between frames from `start` to `end`, leaving out those that touch an excluded span. */
export function frameIntervals(frames, start, end, excluded) {
  const intervals = [];
  for (let i = 1; i < frames.length; i += 1) {
    const [from, to] = [frames[i - 1], frames[i]];
    if (from < start || to > end) continue;
    if (excluded.some(([spanStart, spanEnd]) => from < spanEnd && to > spanStart)) continue;
    intervals.push(to - from);
  }
  return intervals.sort((a, b) => a - b);
}
