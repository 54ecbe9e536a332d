// The library screen in the real application: empty state, shelf and continue-reading, covers made,
// stored and found again, missing files, removal, and the look of the screen at two window sizes.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { libraryOf, storeCovers } from '../bench/stored-library.mjs';
import { writeLibrary } from './fixtures.js';
import { APP_ID, launchApp } from './harness.js';
import { makePdf, writeBooks } from './library-pdfs.mjs';

const COVER_TIMEOUT = { timeout: 60000, interval: 200 };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const FILE_TIME = new Date('2024-01-01T00:00:00Z');

function writeBook(dirs, name, options) {
  const path = join(dirs.files, name);
  writeFileSync(path, makePdf(options));
  return path;
}

function coverFiles(app) {
  const dir = join(app.dataDir, 'covers');
  return existsSync(dir) ? readdirSync(dir).sort() : [];
}

/** The cover files once the folder holds at least `count`: a card shows its cover before the file is written. */
async function storedCovers(app, count) {
  const deadline = Date.now() + 10000;
  while (coverFiles(app).length < count) {
    if (Date.now() > deadline) throw new Error(`fewer than ${count} cover files were written: ${coverFiles(app)}`);
    await sleep(50);
  }
  return coverFiles(app);
}

function storedBooks(app) {
  return JSON.parse(app.libraryText()).books;
}

/** What the library view shows, read in the page. */
function shelf() {
  const view = document.querySelector('[data-view="library"]');
  const visible = (selector) => !view.querySelector(selector).hidden;
  const cover = (frame) => ({
    state: frame.dataset.state,
    initial: frame.querySelector('.cover-initial')?.textContent ?? null,
    image: frame.querySelector('.cover-image')?.complete ?? false,
    aspect: Math.round((frame.getBoundingClientRect().width / frame.getBoundingClientRect().height) * 100) / 100,
  });
  const percent = (scope) => Math.round(parseFloat(scope.querySelector('.progress-fill').style.width) * 10) / 10;
  const continueBody = view.querySelector('.continue-body');
  return {
    shown: !view.hidden,
    readerShown: !document.querySelector('[data-view="reader"]').hidden,
    empty: visible('[data-empty]'),
    shelf: visible('[data-shelf]'),
    continue: visible('[data-continue]'),
    count: view.querySelector('[data-book-count]').textContent,
    continueBook: continueBody && {
      title: continueBody.querySelector('.continue-title').textContent,
      meta: continueBody.querySelector('.continue-meta').textContent,
      progress: percent(continueBody),
      ...cover(view.querySelector('.continue-cover .cover')),
    },
    cards: [...view.querySelectorAll('.book-card')].map((card) => ({
      title: card.querySelector('.book-title').textContent,
      meta: card.querySelector('.book-meta').textContent,
      progress: percent(card),
      ...cover(card.querySelector('.cover')),
    })),
  };
}

function afterTwoFrames() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  return frame().then(frame).then(() => true);
}

async function waitForShelf(app, condition, options = COVER_TIMEOUT) {
  const deadline = Date.now() + options.timeout;
  let state;
  for (;;) {
    state = await app.execute(shelf);
    // Two frames later the cards of the last render have been laid out and can be clicked.
    if (state.shown && condition(state)) return app.execute(afterTwoFrames).then(() => state);
    if (Date.now() > deadline) throw new Error(`the shelf did not settle: ${JSON.stringify(state, null, 1)}`);
    await sleep(options.interval);
  }
}

// A shelf shown before its first render has no cards yet: that is not settled.
const allCoversSettled = (state) =>
  state.cards.length > 0 &&
  [...state.cards, ...(state.continueBook ? [state.continueBook] : [])].every(
    (cover) => cover.state !== 'loading' && (cover.state !== 'ready' || cover.image),
  );

/** Waits for the typeface and every cover image to be decoded and painted, for a screenshot. */
function paintSettled() {
  const images = [...document.querySelectorAll('.cover-image')].map((image) => image.decode().catch(() => {}));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  return Promise.all([document.fonts.ready, ...images]).then(frame).then(frame).then(() => true);
}

// In the page: the shelf scrolled to its end. Blocks out of sight are laid out at an estimated height:
// the end of the shelf moves while the blocks near the window get their real heights, so this is
// asked until it stays put.
function scrolledToEnd() {
  const main = document.querySelector('.library-main');
  const before = main.scrollTop;
  main.scrollTop = 1e9;
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(main.scrollTop === before))));
}

/** Moves the mouse over the n-th element of the selector, and clicks there when asked. */
async function pointAt(app, selector, index, { click = false } = {}) {
  const element = (await app.driver.findAll(selector))[index];
  const press = click ? [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] : [];
  await app.driver.perform([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: { [ELEMENT]: element }, x: 0, y: 0 },
        { type: 'pause', duration: 200 },
        ...press,
      ],
    },
  ]);
}

test('an empty library shows only the invitation', async (t) => {
  const app = await launchApp(t);
  const state = await waitForShelf(app, (state) => state.empty);
  assert.deepEqual(
    { empty: state.empty, shelf: state.shelf, continue: state.continue, cards: state.cards },
    { empty: true, shelf: false, continue: false, cards: [] },
  );
  const texts = await app.execute(() =>
    [...document.querySelectorAll('[data-empty] h1, [data-empty] p, [data-empty] button')].map((e) => e.textContent),
  );
  assert.deepEqual(texts, [
    '읽을 책을 서재에 넣어 주세요',
    '스캔한 책이나 PDF를 이 창에 끌어다 놓아도 돼요. 파일은 원래 자리에 그대로 두고, 책마다 읽던 쪽을 기억해요.',
    'PDF 추가',
    '폴더 추가',
  ]);
  await app.execute(paintSettled);
  await app.screenshot('library-empty');
});

test('a never-opened book is on the shelf with its new cover, page count and shape', async (t) => {
  let book;
  const app = await launchApp(t, {
    setup(dirs) {
      book = writeBook(dirs, '세로_소설_OCR.pdf', { width: 400, height: 600, pages: 7, label: 'NOVEL' });
      writeLibrary(dirs, [{ path: book }]);
    },
  });
  const first = await waitForShelf(app, (state) => state.shelf, { timeout: 20000, interval: 50 });
  assert.deepEqual({ count: first.count, continue: first.continue, empty: first.empty }, { count: '1권', continue: false, empty: false });
  assert.equal(first.cards[0].title, '세로 소설');
  assert.equal(first.cards[0].progress, 0);

  const made = await waitForShelf(app, (state) => state.cards[0].image && state.cards[0].meta !== '새 책');
  assert.deepEqual(
    { meta: made.cards[0].meta, state: made.cards[0].state, aspect: made.cards[0].aspect },
    { meta: '새 책 · 7쪽', state: 'ready', aspect: 0.67 },
  );
  await sleep(600);
  assert.deepEqual(
    storedBooks(app).map(({ pageCount, pageAspect }) => [pageCount, Math.round(pageAspect * 1000) / 1000]),
    [[7, 0.667]],
  );
  assert.equal(coverFiles(app).length, 1);
});

test('a book read in the reader heads the shelf and fills continue-reading', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      const older = writeBook(dirs, 'older.pdf', { label: 'OLD', pages: 3 });
      const newer = writeBook(dirs, 'newer.pdf', { label: 'NEW', pages: 3 });
      writeLibrary(dirs, [{ path: older }, { path: newer }]);
    },
  });
  const before = await waitForShelf(app, allCoversSettled);
  assert.deepEqual(before.cards.map((card) => card.title), ['newer', 'older']);
  assert.equal(before.continue, false);

  await app.driver.click((await app.driver.findAll('.book-open'))[1]);
  await app.waitFor(() => document.querySelector('[data-page-label]')?.textContent, [], { timeout: 30000 });
  assert.equal((await app.execute(shelf)).shown, false);
  await app.driver.click(await app.driver.find('[data-back]'));

  const after = await waitForShelf(app, (state) => state.continue && allCoversSettled(state));
  assert.equal(after.readerShown, false);
  assert.deepEqual(after.cards.map((card) => card.title), ['older', 'newer']);
  assert.deepEqual(
    [after.continueBook.title, after.continueBook.meta, after.continueBook.progress, after.continueBook.state],
    ['older', '1 / 3쪽 · 0%', 2, 'ready'],
  );
  assert.deepEqual([after.cards[0].meta, after.cards[0].progress], ['1 / 3쪽 · 0%', 2]);
  assert.equal(after.cards[1].progress, 0);
});

test('both covers of the last book change together when its cover arrives', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      const read = writeBook(dirs, 'read.pdf', { label: 'READ', pages: 40, width: 600, height: 400 });
      writeLibrary(dirs, [{ path: read, lastOpenedAt: 5000, lastPage: 9 }], { lastBookPath: read });
    },
  });
  // Records the two slots' states and status lines after every change of a cover frame.
  await app.execute(() => {
    window.__e2ePairs = [];
    const record = () => {
      const frames = document.querySelectorAll('[data-view="library"] .cover');
      const metas = document.querySelectorAll('.continue-meta, .book-meta');
      window.__e2ePairs.push([...frames, ...metas].map((e) => e.dataset.state ?? e.textContent));
    };
    record();
    new MutationObserver(record).observe(document.querySelector('[data-view="library"]'), {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['data-state'],
    });
  });
  const done = await waitForShelf(app, (state) => state.continue && allCoversSettled(state));
  assert.deepEqual(
    [done.continueBook.state, done.cards[0].state, done.continueBook.meta, done.cards[0].meta],
    ['ready', 'ready', '10 / 40쪽 · 23%', '10 / 40쪽 · 23%'],
  );
  assert.deepEqual([done.continueBook.aspect, done.cards[0].aspect], [1.5, 1.5]);
  const pairs = await app.execute(() => window.__e2ePairs);
  for (const [continueState, cardState, continueMeta, cardMeta] of pairs) {
    assert.equal(continueState, cardState);
    assert.equal(continueMeta, cardMeta);
  }
});

test('a book whose file is gone shows as missing and does not open', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      writeLibrary(dirs, [{ path: join(dirs.files, '사라진 책.pdf'), pageCount: 20, pageAspect: 0.7 }]);
    },
  });
  const state = await waitForShelf(app, allCoversSettled);
  assert.deepEqual(
    [state.cards[0].meta, state.cards[0].state, state.cards[0].initial],
    ['파일을 찾을 수 없어요', 'missing', '사'],
  );
  assert.equal(await app.execute(() => getComputedStyle(document.querySelector('.cover')).opacity), '0.55');

  await app.driver.click(await app.driver.find('.book-open'));
  await sleep(1000);
  const after = await app.execute(shelf);
  assert.deepEqual([after.shown, after.readerShown, after.cards[0].state], [true, false, 'missing']);
});

test('stored covers are found again after a restart, and a touched file gets a new one', async (t) => {
  let kept;
  let touched;
  const app = await launchApp(t, {
    setup(dirs) {
      if (existsSync(join(dirs.data, APP_ID, 'library.json'))) return;
      kept = writeBook(dirs, 'kept.pdf', { label: 'KEPT' });
      touched = writeBook(dirs, 'touched.pdf', { label: 'TOUCHED' });
      // Whole seconds, which utimes sets exactly.
      for (const path of [kept, touched]) utimesSync(path, FILE_TIME, FILE_TIME);
      writeLibrary(dirs, [{ path: kept }, { path: touched }]);
    },
  });
  await waitForShelf(app, (state) => state.cards.every((card) => card.image));
  const firstCovers = await storedCovers(app, 2);
  assert.equal(firstCovers.length, 2);

  // Same size and time, different bytes: only a stored cover can still show.
  writeFileSync(kept, Buffer.alloc(statSync(kept).size, 0x20));
  utimesSync(kept, FILE_TIME, FILE_TIME);
  utimesSync(touched, FILE_TIME, new Date('2030-01-01T00:00:00Z'));
  await app.restart();

  const state = await waitForShelf(app, allCoversSettled);
  assert.deepEqual(state.cards.map((card) => [card.title, card.state]), [['touched', 'ready'], ['kept', 'ready']]);
  const secondCovers = coverFiles(app);
  assert.equal(secondCovers.length, 3);
  assert.ok(firstCovers.every((name) => secondCovers.includes(name)));
});

test('a stored cover cut short is made again, shown whole and stored whole', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      if (existsSync(join(dirs.data, APP_ID, 'library.json'))) return;
      writeLibrary(dirs, [{ path: writeBook(dirs, 'cut.pdf', { label: 'CUT', hue: 0.6 }) }]);
    },
  });
  await waitForShelf(app, (state) => state.cards.every((card) => card.image));
  const [name] = await storedCovers(app, 1);
  const path = join(app.dataDir, 'covers', name);
  const whole = readFileSync(path);
  // As a crash in the middle of a write leaves it: the first part of the file only.
  writeFileSync(path, whole.subarray(0, Math.floor(whole.length / 3)));
  await app.restart();

  await waitForShelf(app, allCoversSettled);
  // The page's top and bottom edges are the book's coloured border; a cut JPEG leaves the bottom grey.
  const [top, bottom] = await app.execute(() => {
    const image = document.querySelector('.book-card .cover-image');
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [image.naturalWidth, image.naturalHeight];
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return [2, canvas.height - 3].map((y) => [...context.getImageData(canvas.width / 2, y, 1, 1).data]);
  });
  assert.ok(top[3] === 255 && bottom.every((channel, index) => Math.abs(channel - top[index]) <= 6), `bottom ${bottom}, top ${top}`);
  const stored = readFileSync(path);
  assert.deepEqual([...stored.subarray(0, 2), ...stored.subarray(-2)], [0xff, 0xd8, 0xff, 0xd9]);
  assert.ok(stored.length > whole.length / 2, `stored cover of ${stored.length} bytes`);
  assert.deepEqual(coverFiles(app), [name]);
});

test('twenty new books get their covers one after another', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      writeLibrary(dirs, writeBooks(join(dirs.files, 'twenty'), 20, { pages: 4 }).map((path) => ({ path })));
    },
  });
  const counts = [];
  const deadline = Date.now() + 120000;
  for (;;) {
    const state = await app.execute(shelf);
    counts.push(state.cards.filter((card) => card.state === 'ready').length);
    if (counts.at(-1) === 20 || Date.now() > deadline) break;
    await sleep(50);
  }
  assert.equal(counts.at(-1), 20);
  assert.ok(counts.every((count, index) => index === 0 || count >= counts[index - 1]), `counts went down: ${counts}`);
  assert.ok(new Set(counts).size >= 5, `covers did not arrive one by one: ${counts}`);
  await sleep(600);
  assert.ok(storedBooks(app).every((book) => book.pageCount === 4 && book.pageAspect > 0.7 && book.pageAspect < 0.71));
  assert.equal(coverFiles(app).length, 20);
});

test('books scrolled into the window get their covers ahead of the books above them', async (t) => {
  const count = 300;
  const app = await launchApp(t, {
    setup(dirs) {
      writeLibrary(dirs, writeBooks(join(dirs.files, 'many'), count).map((path) => ({ path })));
    },
  });
  await app.waitFor((books) => document.querySelector('[data-book-count]').textContent === `${books}권`, [count]);
  await app.waitFor(scrolledToEnd, [], { timeout: 120000, interval: 100 });
  // How many covers are made from here on until every card in the window has its cover: the books
  // above the window that are still waiting come after them. (Counted from here, since under load
  // the covers of many books above may be made while the shelf settles.)
  const madeBefore = coverFiles(app).length;
  const windowDone = () => {
    const inWindow = [...document.querySelectorAll('.book-card')].filter((card) => {
      const box = card.getBoundingClientRect();
      return box.bottom > 0 && box.top < innerHeight;
    });
    return inWindow.length > 0 && inWindow.every((card) => card.querySelector('.cover').dataset.state === 'ready');
  };
  await app.waitFor(windowDone, [], { timeout: 120000, interval: 100 });
  const made = coverFiles(app).length - madeBefore;
  const waiting = count - madeBefore;
  assert.ok(made < waiting / 2, `the window's covers came after ${made} of the ${waiting} covers still waiting`);
});

test('covers and cards far from the window are let go and come back when the shelf is scrolled to them', async (t) => {
  const count = 2000;
  const app = await launchApp(t, {
    setup(dirs) {
      storeCovers(dirs, libraryOf(dirs, 'many', count, { pages: 1 }));
    },
  });
  // In the page: every card in the window shows its cover image, loaded; and how many cover images
  // the page holds.
  const windowShown = () => {
    const inWindow = [...document.querySelectorAll('.book-card')].filter((card) => {
      const box = card.getBoundingClientRect();
      return box.bottom > 0 && box.top < innerHeight;
    });
    const shown = inWindow.every((card) => card.querySelector('.cover-image')?.complete && card.querySelector('.cover-image').naturalWidth > 0);
    return (
      inWindow.length > 0 &&
      shown && {
        images: document.querySelectorAll('.cover-image').length,
        cards: document.querySelectorAll('.book-card').length,
        first: inWindow[0].querySelector('.book-title').textContent,
      }
    );
  };
  const scrollTo = (top) => app.execute((to) => (document.querySelector('.library-main').scrollTop = to), top);
  const timeout = { timeout: 120000, interval: 200 };
  await app.waitFor((books) => document.querySelector('[data-book-count]').textContent === `${books}권`, [count]);
  const top = await app.waitFor(windowShown, [], timeout);
  // A block in the middle of the shelf is built while the window is there, and taken down once it is far.
  const middleTop = await app.execute(() => document.querySelector('.library-main').scrollHeight / 2);
  await scrollTo(middleTop);
  const middle = await app.waitFor(windowShown, [], timeout);
  await app.waitFor(scrolledToEnd, [], { timeout: 120000, interval: 100 });
  const end = await app.waitFor(windowShown, [], timeout);
  assert.ok(end.cards < count / 4, `${end.cards} cards built at the end of a shelf of ${count}`);
  await app.waitFor((title) => ![...document.querySelectorAll('.book-title')].some((shown) => shown.textContent === title), [middle.first], timeout);
  // The first card stays built, its cover "ready", without its image.
  await app.waitFor(() => {
    const cover = document.querySelector('.book-card .cover');
    return cover.dataset.state === 'ready' && cover.querySelector('.cover-image') === null;
  }, [], timeout);
  assert.ok(end.images < count / 4, `${end.images} cover images kept at the end of a shelf of ${count}`);
  // The block taken down kept its room: the window back where it was shows the same books again.
  await scrollTo(middleTop);
  assert.equal((await app.waitFor(windowShown, [], timeout)).first, middle.first);
  await scrollTo(0);
  const back = await app.waitFor(windowShown, [], timeout);
  assert.equal(back.first, top.first);
  await app.waitFor(paintSettled);
  await app.screenshot('library-covers-come-back');
});

test('the remove button takes a book off the shelf without opening it', async (t) => {
  let gone;
  const app = await launchApp(t, {
    setup(dirs) {
      const stays = writeBook(dirs, 'stays.pdf', { label: 'STAYS' });
      gone = writeBook(dirs, 'goes.pdf', { label: 'GOES' });
      writeLibrary(dirs, [{ path: stays }, { path: gone }]);
    },
  });
  await waitForShelf(app, allCoversSettled);
  await pointAt(app, '.book-remove', 0, { click: true });
  const state = await waitForShelf(app, (state) => state.cards.length === 1, { timeout: 5000, interval: 50 });
  assert.deepEqual([state.count, state.cards[0].title, state.readerShown], ['1권', 'stays', false]);
  await sleep(600);
  assert.deepEqual(storedBooks(app).map((book) => book.path.split('/').at(-1)), ['stays.pdf']);
  assert.ok(existsSync(gone));
});

// Geometry of the screen, read in the page, to compare with the visual constants.
function layout() {
  const box = (selector) => document.querySelector(selector)?.getBoundingClientRect();
  const style = (selector) => getComputedStyle(document.querySelector(selector));
  const grid = box('[data-book-grid]');
  return {
    viewWidth: box('[data-view="library"]').width,
    barHeight: box('.library-bar').height,
    gutter: parseFloat(style('.library-main').paddingLeft),
    gridWidth: grid.width,
    cardWidths: [...document.querySelectorAll('.book-open')].map((card) => card.getBoundingClientRect().width),
    continueCover: box('.continue-cover')?.width ?? null,
    font: style('.library').fontFamily,
    pretendard: document.fonts.check('16px "Pretendard Variable"'),
    background: style('.library').backgroundColor,
  };
}

/** Card width for a grid of the given width: as many 148 px columns as fit, 24 px apart. */
function expectedCardWidth(gridWidth) {
  const columns = Math.floor((gridWidth + 24) / (148 + 24));
  return (gridWidth - 24 * (columns - 1)) / columns;
}

function mixedShelf(dirs) {
  const landscape = writeBook(dirs, '가로 풍경 사진집.pdf', { width: 842, height: 595, pages: 40, label: 'LAND', hue: 0.55 });
  const portrait = writeBook(dirs, '세로_소설_OCR.pdf', { width: 420, height: 595, pages: 120, label: 'NOVEL', hue: 0.05 });
  const finished = writeBook(dirs, '다 읽은 책.pdf', { width: 420, height: 595, pages: 10, label: 'DONE', hue: 0.3 });
  const started = writeBook(dirs, 'A long title of a scanned textbook that goes beyond two lines.pdf', {
    width: 500,
    height: 700,
    pages: 300,
    label: 'LONG',
    hue: 0.75,
  });
  writeLibrary(
    dirs,
    [
      { path: landscape, lastOpenedAt: 3000, lastPage: 19 },
      { path: portrait },
      { path: finished, lastOpenedAt: 2000, lastPage: 9, finishedAt: 2000 },
      { path: started, lastOpenedAt: 1000, lastPage: 0 },
      { path: join(dirs.files, '사라진 책.pdf'), lastOpenedAt: 500, lastPage: 50, pageCount: 200, pageAspect: 0.7 },
    ],
    { lastBookPath: landscape },
  );
}

test('a mixed shelf: landscape, portrait, finished, begun and missing books', async (t) => {
  const app = await launchApp(t, { setup: mixedShelf });
  const state = await waitForShelf(app, allCoversSettled);
  assert.deepEqual(
    state.cards.map(({ title, meta, progress, state }) => [title, meta, progress, state]),
    [
      ['가로 풍경 사진집', '20 / 40쪽 · 49%', 48.7, 'ready'],
      ['다 읽은 책', '완독', 100, 'ready'],
      ['A long title of a scanned textbook that goes beyond two lines', '1 / 300쪽 · 0%', 2, 'ready'],
      ['사라진 책', '파일을 찾을 수 없어요', 25.1, 'missing'],
      ['세로 소설', '새 책 · 120쪽', 0, 'ready'],
    ],
  );
  const aspects = [842 / 595, 420 / 595, 420 / 595, 0.7, 420 / 595];
  state.cards.forEach((card, index) => assert.ok(Math.abs(card.aspect - aspects[index]) < 0.02, card.title));
  assert.equal(state.continueBook.title, '가로 풍경 사진집');

  await app.execute(paintSettled);
  const measured = await app.execute(layout);
  assert.deepEqual(
    [measured.barHeight, measured.gutter, measured.continueCover, measured.pretendard, measured.background],
    [72, 40, 184, true, 'rgb(255, 240, 227)'],
  );
  for (const width of measured.cardWidths) assert.ok(Math.abs(width - expectedCardWidth(measured.gridWidth)) < 1);
  assert.ok(measured.cardWidths[0] >= 148);
  await pointAt(app, '.book-open', 1);
  await app.screenshot('library-mixed');
});

test('a short shelf keeps the card width of a full row', async (t) => {
  const app = await launchApp(t, {
    setup(dirs) {
      writeLibrary(dirs, [{ path: writeBook(dirs, 'only.pdf', { label: 'ONLY' }) }]);
    },
  });
  await waitForShelf(app, allCoversSettled);
  const measured = await app.execute(layout);
  assert.ok(Math.abs(measured.cardWidths[0] - expectedCardWidth(measured.gridWidth)) < 1);
  assert.ok(measured.cardWidths[0] < 200);
});

test('a narrow window narrows the gutter and the continue cover', async (t) => {
  const app = await launchApp(t, { setup: mixedShelf, screen: '900x760x24', windowManager: true });
  await app.waitFor(() => window.innerWidth <= 960, [], { timeout: 20000 });
  await waitForShelf(app, allCoversSettled);
  await app.execute(paintSettled);
  const measured = await app.execute(layout);
  assert.deepEqual([measured.gutter, measured.continueCover], [24, 140]);
  for (const width of measured.cardWidths) assert.ok(Math.abs(width - expectedCardWidth(measured.gridWidth)) < 1);
  await app.screenshot('library-narrow');
});
