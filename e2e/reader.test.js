// Reading a book in the real application: opening at the stored spread, the page label, progress
// and the finish in library.json, single-page books, every kind of input, books that cannot be
// opened, and large books read by ranges. Books come from the shared corpus.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { corpusBook } from './corpus.js';
import { contentStream, pdfBytes, reducedMotion, writeLibrary } from './fixtures.js';
import { launchApp } from './harness.js';
import { bookArea, clickAt, press, storedBook, wheelAt, wheelTotal, zoomKey } from './reader-input.js';
import { readerState, waitForSpread } from './reader-state.js';


const state = (app) => app.execute(readerState);

/** The label of a spread of a two-page book with the cover alone. */
function coverSingleLabel(spread, pageCount) {
  const left = 2 * spread - 1;
  const right = left + 1;
  if (left < 0) return `1 / ${pageCount}쪽`;
  if (right >= pageCount) return `${left + 1} / ${pageCount}쪽`;
  return `${left + 1}-${right + 1} / ${pageCount}쪽`;
}

function libraryWith(dirs, books) {
  const records = books.map(({ path, ...fields }) => ({
    path,
    title: fields.title ?? path.split('/').pop().replace(/\.pdf$/, ''),
    addedAt: 1704067200000,
    lastOpenedAt: null,
    lastPage: 0,
    pageCount: null,
    pageAspect: null,
    isCoverSingle: true,
    finishedAt: null,
    ...fields,
  }));
  writeLibrary(dirs, records);
}

/** The titles of the application's top-level windows on the test's display. */
function windowTitles(app) {
  const result = spawnSync('xwininfo', ['-display', app.display, '-root', '-children'], { encoding: 'utf8' });
  return [...result.stdout.matchAll(/^\s+0x[0-9a-f]+ "(.*)": \("app\.chaekpyeolchim\.desktop"/gm)].map((match) => match[1]);
}

test('a two-page book opens on the spread of its stored page', async (t) => {
  const textBook = corpusBook('text-book.pdf');
  const copy = corpusBook('역사_고급_OCR.pdf');
  const app = await launchApp(t, {
    args: [textBook],
    setup: (dirs) =>
      libraryWith(dirs, [
        { path: textBook, title: '한국사 개론', lastPage: 7 },
        { path: copy, lastPage: 7, isCoverSingle: false },
      ]),
  });

  await t.test('with the cover alone, lastPage 7 opens pages 8–9 and stays 7', async () => {
    await waitForSpread(app, '8-9 / 300쪽', { sides: { left: true, right: true } });
    const shown = await state(app);
    assert.equal(shown.title, '한국사 개론');
    assert.deepEqual(shown.toggle, { text: '표지 단독: 켬', pressed: 'true' });
    assert.deepEqual(shown.slider, { value: 4, max: 150, disabled: false });
    assert.equal(shown.spine, true);
    assert.equal(shown.message, null);
    // Every page is rendered at the screen's height (1000 device pixels here), its width in proportion.
    const pageSize = [Math.floor(595 * (1000 / 842)), Math.floor(842 * (1000 / 842))];
    assert.deepEqual([shown.left, shown.right], [pageSize, pageSize]);
    assert.ok(windowTitles(app).includes('책펼침 — 한국사 개론'), `window titles: ${windowTitles(app)}`);
    const record = await storedBook(app, textBook, (book) => book.lastOpenedAt !== null);
    assert.equal(record.lastPage, 7);
    assert.equal(record.pageCount, 300);
    assert.ok(Math.abs(record.pageAspect - 595 / 842) < 1e-6, `pageAspect ${record.pageAspect}`);
    assert.equal(JSON.parse(app.libraryText()).lastBookPath, textBook);
    await sleep(500);
    await app.screenshot('reader-two-page-book');
  });

  await t.test('without it, lastPage 7 opens pages 7–8 and is rewritten to 6', async () => {
    const launch = await app.runSecondLaunch([copy]);
    assert.equal(launch.code, 0);
    await waitForSpread(app, '7-8 / 300쪽', { sides: { left: true, right: true } });
    assert.deepEqual((await state(app)).toggle, { text: '표지 단독: 끔', pressed: 'false' });
    assert.equal((await storedBook(app, copy, (book) => book.lastPage !== 7)).lastPage, 6);
  });

  await t.test('the cover toggle keeps the first page in view and is stored', async () => {
    await clickToggle(app);
    await waitForSpread(app, '6-7 / 300쪽', { sides: { left: true, right: true } });
    assert.equal((await storedBook(app, copy, (book) => book.isCoverSingle)).lastPage, 5);
    await clickToggle(app);
    await waitForSpread(app, '5-6 / 300쪽', { sides: { left: true, right: true } });
    assert.equal((await storedBook(app, copy, (book) => !book.isCoverSingle)).lastPage, 4);
  });

  await t.test('the back button closes the reader and restores the window title', async () => {
    const back = await app.driver.find('[data-back]');
    await app.driver.click(back);
    await app.waitFor(() => document.querySelector('[data-view="reader"]').hidden);
    const deadline = Date.now() + 3000;
    while (!windowTitles(app).includes('책펼침') && Date.now() < deadline) await sleep(100);
    assert.ok(windowTitles(app).includes('책펼침'), `window titles: ${windowTitles(app)}`);
  });
});

async function clickToggle(app) {
  await app.driver.click(await app.driver.find('[data-cover-toggle]'));
}

test('the page label follows the spread table to the end and back; the finish is stored once', async (t) => {
  const book = corpusBook('exactly-8MiB.pdf');
  const app = await launchApp(t, { args: [book], setup: reducedMotion });
  const spreads = 14; // 26 pages, the cover alone
  await waitForSpread(app, coverSingleLabel(0, 26), { sides: { left: false, right: true } });

  for (let spread = 1; spread < spreads; spread += 1) {
    await press(app, 'ArrowRight');
    await waitForSpread(app, coverSingleLabel(spread, 26), { sides: { left: true, right: spread < spreads - 1 } });
  }
  const finished = await storedBook(app, book, (record) => record.finishedAt !== null);
  assert.equal(finished.lastPage, 25);
  assert.ok(Math.abs(finished.finishedAt - Date.now()) < 60000);

  await press(app, 'ArrowRight');
  await sleep(500);
  assert.equal((await state(app)).label, '26 / 26쪽');

  for (let spread = spreads - 2; spread >= 0; spread -= 1) {
    await press(app, 'ArrowLeft');
    await waitForSpread(app, coverSingleLabel(spread, 26), { sides: { left: spread > 0, right: true } });
  }
  await storedBook(app, book, (record) => record.lastPage === 0);
  await press(app, 'End');
  await waitForSpread(app, '26 / 26쪽', { sides: { left: true, right: false } });
  const again = await storedBook(app, book, (record) => record.lastPage === 25);
  assert.equal(again.finishedAt, finished.finishedAt);
});

test('a landscape or rotated first page gives one page per spread', async (t) => {
  const app = await launchApp(t, { args: [corpusBook('landscape.pdf')], setup: reducedMotion });

  await t.test('landscape.pdf', async () => {
    await waitForSpread(app, '1 / 10쪽', { sides: { left: true, right: false } });
    const shown = await state(app);
    assert.equal(shown.single, true);
    assert.equal(shown.toggle, null);
    assert.equal(shown.spine, false);
    assert.equal(shown.slider.max, 9);
    await press(app, 'ArrowRight');
    await waitForSpread(app, '2 / 10쪽', { sides: { left: true, right: false } });
  });

  await t.test('rotated.pdf (a portrait page turned by 90 degrees) opens as landscape', async () => {
    await app.runSecondLaunch([corpusBook('rotated.pdf')]);
    await waitForSpread(app, '1 / 6쪽', { sides: { left: true, right: false } });
    const shown = await state(app);
    assert.equal(shown.single, true);
    assert.equal(shown.toggle, null);
    // Rendered at 1000 px high as displayed: 842 × 595 after the turn.
    assert.deepEqual(shown.left, [Math.floor(842 * (1000 / 595)), 1000]);
  });
});

test('keys, clicks, the wheel and the slider turn exactly as the input rules say', async (t) => {
  const book = corpusBook('text-book.pdf');
  const app = await launchApp(t, { args: [book] });
  await waitForSpread(app, '1 / 300쪽', { sides: { right: true } });
  const area = await bookArea(app);
  const middleY = area.top + area.height / 2;
  let spread = 0;
  // Waits for the expected spread, then makes sure nothing more turns.
  const expectSpread = async (wanted) => {
    spread = wanted;
    await waitForSpread(app, coverSingleLabel(wanted, 300));
    await sleep(700);
    assert.equal((await state(app)).label, coverSingleLabel(wanted, 300));
  };

  await t.test('keys, by physical key', async () => {
    for (const [key, direction] of [
      ['ArrowRight', 1],
      ['KeyD', 1],
      ['Space', 1],
      ['PageDown', 1],
      ['ArrowLeft', -1],
      ['KeyA', -1],
      ['PageUp', -1],
      ['Backspace', -1],
    ]) {
      await press(app, key);
      await expectSpread(spread + direction);
    }
    await press(app, 'ArrowLeft');
    await expectSpread(0);
    await press(app, 'End');
    await expectSpread(150);
    await press(app, 'ArrowRight');
    await expectSpread(150);
    await press(app, 'Home');
    await expectSpread(0);
    await press(app, 'Escape');
    await expectSpread(0);
  });

  await t.test('a click on the right half turns forward, on the left half back', async () => {
    await clickAt(app, area.left + area.width * 0.9, middleY);
    await expectSpread(1);
    await clickAt(app, area.left + area.width / 2 + 2, area.top + 5);
    await expectSpread(2);
    await clickAt(app, area.left + area.width / 2 - 2, middleY);
    await expectSpread(1);
    await clickAt(app, area.left + 3, middleY);
    await expectSpread(0);
    await clickAt(app, area.left + 3, middleY);
    await expectSpread(0);
  });

  await t.test('one wheel notch turns one spread each way', async () => {
    await wheelAt(app, area.left + area.width / 2, middleY, { deltaY: 120 });
    await expectSpread(1);
    await wheelAt(app, area.left + area.width / 2, middleY, { deltaY: -120 });
    await expectSpread(0);
  });

  await t.test('a trackpad swipe of small deltas turns exactly one spread', async () => {
    for (let i = 0; i < 30; i += 1) await wheelAt(app, area.left + 100, middleY, { deltaY: 8 });
    await expectSpread(1);
    await sleep(300);
    for (let i = 0; i < 30; i += 1) await wheelAt(app, area.left + 100, middleY, { deltaY: -8 });
    await expectSpread(0);
  });

  await t.test('the slider jumps to the spread where it is let go', async () => {
    assert.deepEqual(wheelTotal(app), { deltaX: 0, deltaY: 0 });
    const slider = await app.execute(() => document.querySelector('[data-page-slider]').getBoundingClientRect().toJSON());
    await clickAt(app, slider.left + slider.width / 2, slider.top + slider.height / 2);
    const shown = await state(app);
    assert.ok(shown.slider.value > 60 && shown.slider.value < 90, `slider at ${shown.slider.value}`);
    await expectSpread(shown.slider.value);
    await waitForSpread(app, coverSingleLabel(shown.slider.value, 300), { sides: { left: true, right: true } });
    const focused = await app.execute(() => document.activeElement?.matches('[data-page-slider]') ?? false);
    assert.equal(focused, false);
    await storedBook(app, book, (record) => record.lastPage === 2 * shown.slider.value - 1);
  });
});

test('holding → turns while it is held and stops within one turn of its release', async (t) => {
  const app = await launchApp(t, { args: [corpusBook('text-book.pdf')] });
  await waitForSpread(app, '1 / 300쪽', { sides: { right: true } });
  // WebDriver sends no auto-repeat: the page gets a press and then the repeats a held key sends,
  // 30 a second for 1.5 s.
  const atRelease = await app.execute(async () => {
    const send = (type, repeat) =>
      document.body.dispatchEvent(new KeyboardEvent(type, { code: 'ArrowRight', key: 'ArrowRight', repeat, bubbles: true, cancelable: true }));
    send('keydown', false);
    const start = performance.now();
    while (performance.now() - start < 1500) {
      await new Promise((resolve) => setTimeout(resolve, 33));
      send('keydown', true);
    }
    send('keyup', false);
    return document.querySelector('[data-page-label]').textContent;
  });
  const spreadOf = (label) => Math.floor(Number(/^\d+/.exec(label)[0]) / 2);
  // Settled: no leaf turning and the same label for a whole second.
  let settled = atRelease;
  for (let quiet = 0; quiet < 10; ) {
    await sleep(100);
    const now = await state(app);
    quiet = now.label === settled && !now.turning ? quiet + 1 : 0;
    settled = now.label;
  }
  t.diagnostic(`at the release: ${atRelease}; settled: ${settled}`);
  assert.ok(spreadOf(atRelease) >= 1, `turned while held: ${atRelease}`);
  assert.ok(spreadOf(settled) - spreadOf(atRelease) <= 1, `at the release ${atRelease}, settled at ${settled}`);
});

test('pages of A4 and US Letter size are rendered exactly as high as the screen', async (t) => {
  // Cover A4, then US Letter and A4 side by side; the screen is 1000 px high.
  const a4 = '0 0 595.28 841.89';
  const letter = '0 0 612 792';
  let book;
  const app = await launchApp(t, {
    setup: (dirs) => {
      book = join(dirs.files, 'sizes.pdf');
      writeFileSync(
        book,
        pdfBytes([
          '<< /Type /Catalog /Pages 2 0 R >>',
          '<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>',
          `<< /Type /Page /Parent 2 0 R /MediaBox [${a4}] >>`,
          `<< /Type /Page /Parent 2 0 R /MediaBox [${letter}] >>`,
          `<< /Type /Page /Parent 2 0 R /MediaBox [${a4}] >>`,
        ]),
      );
    },
  });
  await app.runSecondLaunch([book]);
  await waitForSpread(app, '1 / 3쪽', { sides: { right: true } });
  assert.deepEqual((await state(app)).right, [707, 1000]);
  await press(app, 'End');
  await waitForSpread(app, '2-3 / 3쪽', { sides: { left: true, right: true } });
  const { left, right } = await state(app);
  assert.deepEqual({ left, right }, { left: [772, 1000], right: [707, 1000] });
});

test('a book that cannot be opened says why and leaves the application usable', async (t) => {
  const app = await launchApp(t, { args: [corpusBook('encrypted.pdf')] });
  for (const name of ['encrypted.pdf', 'truncated.pdf', 'zero.pdf', 'not-a-pdf.pdf']) {
    await t.test(name, async () => {
      if (name !== 'encrypted.pdf') await app.runSecondLaunch([corpusBook(name)]);
      const shown = await app.waitFor(
        (title) => {
          const message = document.querySelector('[data-reader-message]');
          const opened = document.querySelector('[data-reader-title]').textContent === title;
          return opened && message.textContent.startsWith('PDF를 열 수 없어요.') && message.textContent;
        },
        [name.replace(/\.pdf$/, '')],
        { timeout: 15000 },
      );
      const [headline, reason, ...rest] = shown.split('\n');
      assert.equal(headline, 'PDF를 열 수 없어요.');
      assert.ok(reason && reason !== '알 수 없는 오류', `reason: ${reason}`);
      assert.deepEqual(rest, []);
      const after = await state(app);
      assert.equal(after.label, '');
      assert.equal(after.slider.disabled, true);
      assert.deepEqual([after.left, after.right], [[0, 0], [0, 0]]);
    });
  }

  await t.test('keys do nothing then, and the next book opens', async () => {
    await press(app, 'ArrowRight');
    assert.equal((await state(app)).label, '');
    await app.runSecondLaunch([corpusBook('two-page.pdf')]);
    await waitForSpread(app, '1 / 2쪽', { sides: { left: false, right: true } });
    assert.equal((await state(app)).message, null);
  });

  await t.test('a book that fails after a readable one shows nothing of the one before', async () => {
    // The readable book is left zoomed in.
    await zoomKey(app, '=');
    await app.waitFor(() => document.querySelector('[data-zoom-label]').textContent === '125%');
    await app.runSecondLaunch([corpusBook('truncated.pdf')]);
    await app.waitFor(() => document.querySelector('[data-reader-message]').textContent.startsWith('PDF를 열 수 없어요.'), [], {
      timeout: 15000,
    });
    const { label, toggle, spine, slider } = await state(app);
    assert.deepEqual({ label, toggle, spine, disabled: slider.disabled }, { label: '', toggle: null, spine: false, disabled: true });
    const zoom = await app.execute(() => {
      const area = document.querySelector('[data-book-area]');
      return { label: document.querySelector('[data-zoom-label]').textContent, cursor: getComputedStyle(area).cursor };
    });
    assert.deepEqual(zoom, { label: '', cursor: 'pointer' });
    const deadline = Date.now() + 3000;
    while (!windowTitles(app).includes('책펼침 — truncated') && Date.now() < deadline) await sleep(100);
    const titles = windowTitles(app);
    assert.ok(titles.includes('책펼침 — truncated') && !titles.includes('책펼침 — two-page'), `window titles: ${titles}`);
    await app.screenshot('reader-open-failed');
  });
});

test('large books are read by ranges, small ones in one piece', async (t) => {
  const app = await launchApp(t);
  // Every range the page reads, as [offset, length], through the fast path or read_range (the
  // fast path hands a read it cannot answer on to read_range, which then records it).
  await app.execute(() => {
    window.readRanges = [];
    const send = window.fetch;
    window.fetch = (input, init) => {
      if (String(input).endsWith('/read_range')) {
        const { offset, length } = JSON.parse(init.body);
        window.readRanges.push([offset, length]);
      }
      return send(input, init);
    };
    const fast = window.__chaekpyeolchimReadRange;
    if (typeof fast === 'function') {
      window.__chaekpyeolchimReadRange = async (path, offset, length) => {
        const bytes = await fast(path, offset, length);
        if (bytes !== null) window.readRanges.push([offset, length]);
        return bytes;
      };
    }
  });
  const readsOf = async (name, label) => {
    await app.execute(() => (window.readRanges = []));
    await app.runSecondLaunch([corpusBook(name)]);
    await waitForSpread(app, label, { sides: { right: true }, timeout: 60000 });
    // The neighbours are rendered next; let those reads happen too.
    await sleep(3000);
    return app.execute(() => window.readRanges);
  };

  // A book read by ranges starts with its first mebibyte and its end, read at once (recorded as they come).
  const firstReads = (reads, size) => assert.deepEqual(reads.slice(0, 2).sort(), [[0, 1048576], [size - 65536, 65536]].sort());

  await t.test('scanned-book.pdf (122 MiB) opens after reading a small part of it', async () => {
    const size = statSync(corpusBook('scanned-book.pdf')).size;
    const reads = await readsOf('scanned-book.pdf', '1 / 400쪽');
    firstReads(reads, size);
    const total = reads.reduce((sum, [, length]) => sum + length, 0);
    assert.ok(total < size / 20, `read ${total} of ${size} bytes in ${reads.length} reads`);
    assert.ok(reads.every(([offset, length]) => offset + length <= size));
  });

  await t.test('over-8MiB.pdf (8388609 bytes) goes through ranges', async () => {
    const reads = await readsOf('over-8MiB.pdf', '1 / 26쪽');
    firstReads(reads, 8388609);
    assert.ok(reads.every(([, length]) => length < 8388609));
  });

  await t.test('exactly-8MiB.pdf (8388608 bytes) is read whole', async () => {
    const reads = await readsOf('exactly-8MiB.pdf', '1 / 26쪽');
    assert.deepEqual(reads[0], [0, 8388608]);
  });
});

test('a book whose file goes away while it is read shows empty pages, and opens afresh when it is back', async (t) => {
  let book;
  const app = await launchApp(t, {
    setup: (dirs) => {
      reducedMotion(dirs);
      book = join(dirs.files, 'book.pdf');
      copyFileSync(corpusBook('over-8MiB.pdf'), book);
    },
    args: [],
  });
  await app.runSecondLaunch([book]);
  await waitForSpread(app, '1 / 26쪽', { sides: { left: false, right: true } });
  // The neighbours are rendered meanwhile; the last page's bytes are not read yet.
  await sleep(3000);
  await app.recordErrors();
  rmSync(book);

  // Pages 14–15 have not been read: their renderings fail and leave both sides empty. The sides are
  // empty from the jump on, so the failed read is waited for.
  await jumpTo(app, 7);
  await waitForSpread(app, '14-15 / 26쪽', { sides: { left: false, right: false } });
  const failedRead = (line) => /^PDF \d+~\d+ 바이트 읽기 실패 .*os error 2/.test(line);
  let logged = await app.loggedErrors();
  for (const deadline = Date.now() + 20000; !logged.some(failedRead) && Date.now() < deadline; logged = await app.loggedErrors()) await sleep(100);
  assert.ok(logged.some(failedRead), logged.join('\n'));
  await waitForSpread(app, '14-15 / 26쪽', { sides: { left: false, right: false } });
  await press(app, 'Home');
  await waitForSpread(app, '1 / 26쪽', { sides: { left: false, right: true } });
  // Back on the library the reader's surfaces are empty, so the spread below can only be the new opening's.
  await app.driver.click(await app.driver.find('[data-back]'));
  await app.waitFor(() => document.querySelector('[data-view="reader"]').hidden);

  copyFileSync(corpusBook('over-8MiB.pdf'), book);
  await app.runSecondLaunch([book]);
  await waitForSpread(app, '1 / 26쪽', { sides: { left: false, right: true } });
  await jumpTo(app, 7);
  await waitForSpread(app, '14-15 / 26쪽', { sides: { left: true, right: true } });
});

/** Lets the slider go at a spread, as a drag would. */
function jumpTo(app, spread) {
  return app.execute((spread) => {
    const slider = document.querySelector('[data-page-slider]');
    slider.value = String(spread);
    slider.dispatchEvent(new Event('change'));
  }, spread);
}

test('F11 and Ctrl+Cmd+F switch full screen, Escape leaves it', async (t) => {
  const app = await launchApp(t, { args: [corpusBook('two-page.pdf')], windowManager: true });
  await waitForSpread(app, '1 / 2쪽', { sides: { right: true } });
  // In the page: whether the view covers the whole screen, and whether it does not.
  const covering = () => innerWidth === screen.width && innerHeight === screen.height;
  const windowed = () => innerWidth !== screen.width || innerHeight !== screen.height;
  const chord = (modifiers, value) =>
    app.driver.perform([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          ...modifiers.map((modifier) => ({ type: 'keyDown', value: modifier })),
          { type: 'keyDown', value },
          { type: 'keyUp', value },
          ...modifiers.map((modifier) => ({ type: 'keyUp', value: modifier })),
        ],
      },
    ]);
  const F11 = '\uE03B';
  const CONTROL = '\uE009';
  const META = '\uE03D';

  assert.equal(await app.execute(covering), false);
  await chord([], F11);
  await app.waitFor(covering);
  await press(app, 'Escape');
  await app.waitFor(windowed);
  await press(app, 'Escape');
  await sleep(500);
  assert.equal(await app.execute(covering), false);
  await chord([CONTROL, META], 'f');
  await app.waitFor(covering);
  await chord([CONTROL, META], 'f');
  await app.waitFor(windowed);
  assert.equal((await state(app)).label, '1 / 2쪽');
});

test('thin lines of a page stay visible where the page is shown smaller than it was rendered', async (t) => {
  // Forty black lines 0.6 pt thick, 10 pt apart: about one pixel thick at the rendering height,
  // shown at about 0.8 of it in the window. Scaling without proper filtering drops some of them.
  const lines = Array.from({ length: 40 }, (_, i) => 100 + i * 10);
  let book;
  const app = await launchApp(t, {
    setup: (dirs) => {
      book = join(dirs.files, 'lines.pdf');
      writeFileSync(
        book,
        pdfBytes([
          '<< /Type /Catalog /Pages 2 0 R >>',
          '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 4 0 R >>',
          contentStream(`0 0 0 RG 0.6 w ${lines.map((y) => `50 ${y} m 370 ${y} l S`).join(' ')}`),
        ]),
      );
    },
    args: [],
  });
  await app.runSecondLaunch([book]);
  await waitForSpread(app, '1 / 1쪽', { sides: { right: true } });
  await sleep(500);
  const page = await app.execute(() => {
    const { left, top, width, height } = document.querySelector('[data-page="right"]').getBoundingClientRect();
    return { left, top, width, height };
  });
  const shot = await app.screenshot('reader-thin-lines');
  const x = Math.round(page.left + page.width / 2);
  const crop = `1x${Math.round(page.height)}+${x}+${Math.round(page.top)}`;
  const column = spawnSync('convert', [shot, '-crop', crop, '+repage', '-colorspace', 'Gray', '-depth', '8', 'gray:-']);
  assert.equal(column.status, 0, String(column.stderr));
  // The darkest grey near where each line is shown (0 black, 255 white).
  const darkest = lines.map((y) => {
    const shownAt = Math.round(((595 - y) / 595) * page.height);
    return Math.min(...column.stdout.subarray(Math.max(0, shownAt - 3), shownAt + 4));
  });
  t.diagnostic(`darkest grey at each line: ${darkest.join(' ')}`);
  assert.ok(darkest.every((grey) => grey < 180), `darkest grey at each line: ${darkest.join(' ')}`);
});

test('a text book draws its text without adding its fonts to the page, and leaves nothing of them when it goes', async (t) => {
  const book = corpusBook('text-book.pdf');
  const app = await launchApp(t, { setup: (dirs) => libraryWith(dirs, [{ path: book }]) });
  // Once its cover is made the card stays as it is.
  await app.waitFor(() => document.querySelector('.book-card .cover')?.dataset.state === 'ready', [], { timeout: 60000 });
  // The page's own faces (the UI's fonts); a book's fonts kept in the page's font set stay in
  // WebKit's font caches after the book is closed.
  const fontsOfPage = () => app.execute(() => [...document.fonts].map((face) => face.family).sort());
  const uiFonts = await fontsOfPage();
  // Dark pixels of a page surface: its text.
  const darkPixels = (side) =>
    app.execute((which) => {
      const surface = document.querySelector(`[data-page="${which}"]`);
      const { data } = surface.getContext('2d').getImageData(0, 0, surface.width, surface.height);
      let dark = 0;
      for (let at = 0; at < data.length; at += 4) if (data[at] + data[at + 1] + data[at + 2] < 300) dark += 1;
      return dark;
    }, side);

  await app.driver.click(await app.driver.find(`.book-card .book-open[title="${book}"]`));
  await waitForSpread(app, '1 / 300쪽', { sides: { right: true } });
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 300쪽', { sides: { left: true, right: true } });
  for (const side of ['left', 'right']) {
    const dark = await darkPixels(side);
    assert.ok(dark > 1000, `${side} page: ${dark} dark pixels, no text drawn`);
  }
  assert.deepEqual(await fontsOfPage(), uiFonts);
  await app.screenshot('reader-text-book-glyphs');

  await app.driver.click(await app.driver.find('[data-back]'));
  await app.waitFor(() => !document.querySelector('[data-view="library"]').hidden);
  assert.deepEqual(await fontsOfPage(), uiFonts);
});
