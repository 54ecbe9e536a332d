// Zoom and pan in the real application: the zoom keys and their labels, zooming about the pointer
// (a pinch or Ctrl+wheel), the pan clamp, pan drags, the sharp rendering after a pause and its cap,
// and turning while zoomed.
//
// WebDriver cannot hold Ctrl on wheel events, so the Ctrl+wheel cases (`pinch`, which is how a pinch
// arrives in browsers that send one as a wheel) dispatch a synthetic WheelEvent with ctrlKey set on
// the book area. A touchpad pinch on Linux is put into GTK as real pinch events by automation.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pdfBytes } from './fixtures.js';
import { launchApp } from './harness.js';
import { openColouredBook } from './open-coloured-book.mjs';
import { writeColouredBook } from './page-turn-book.mjs';
import { drag, press, zoomKey } from './reader-input.js';

// A 1200 px high screen renders pages at 1200 px, so zoom 4 would ask for 4800 px.
const SCREEN = '1600x1200x24';
const BASE_RENDER_HEIGHT = 1200;

/** What the user sees of the zoom: the label, the zoom host's transform, the sheet and the book area. */
function zoomView(app) {
  return app.execute(() => {
    const rect = (selector) => {
      const { left, top, width, height } = document.querySelector(selector).getBoundingClientRect();
      return { left, top, width, height };
    };
    return {
      label: document.querySelector('[data-zoom-label]').textContent,
      transform: document.querySelector('[data-zoom-host]').style.transform,
      sheet: rect('[data-sheet]'),
      area: rect('[data-book-area]'),
      zoomed: document.querySelector('[data-book-area]').classList.contains('is-zoomed'),
      cursor: getComputedStyle(document.querySelector('[data-book-area]')).cursor,
      pageLabel: document.querySelector('[data-page-label]').textContent,
    };
  });
}

/** Ctrl+wheel (a pinch) at a point of the window, with these vertical deltas in pixels. */
function pinch(app, x, y, deltas) {
  return app.execute(
    (x, y, deltas) => {
      const area = document.querySelector('[data-book-area]');
      for (const deltaY of deltas) {
        area.dispatchEvent(
          new WheelEvent('wheel', { deltaY, clientX: x, clientY: y, ctrlKey: true, bubbles: true, cancelable: true }),
        );
      }
    },
    x,
    y,
    deltas,
  );
}

/** Wheel deltas that zoom from 1 to `zoom` (each limited to 100, one step of 1.25). */
function deltasTo(zoom) {
  const total = (-100 * Math.log(zoom)) / Math.log(1.25);
  const deltas = [];
  for (let left = total; left < -1e-9; left -= Math.max(left, -100)) deltas.push(Math.max(left, -100));
  return deltas;
}

/** Back to zoom 1 on the first spread, and the sharp renderings gone. */
async function resetView(app) {
  await zoomKey(app, '0');
  await press(app, 'Home');
  await app.waitFor(
    (base) =>
      document.querySelector('[data-page-label]').textContent === '1 / 12쪽' &&
      document.querySelector('[data-zoom-label]').textContent === '' &&
      document.querySelector('[data-page="right"]').height <= base,
    [BASE_RENDER_HEIGHT],
    { timeout: 20000 },
  );
}

test('zoom and pan', async (t) => {
  const app = await openColouredBook(t, { screen: SCREEN });
  // Each case starts unzoomed on the first spread, whatever the one before left.
  const step = (name, body) =>
    t.test(name, async (st) => {
      await resetView(app);
      await body(st);
    });

  await step('zoom keys step through 125% … 400% and back down to an empty label', async () => {
    const labels = [];
    for (let press = 0; press < 8; press += 1) {
      await zoomKey(app, '=');
      labels.push((await zoomView(app)).label);
    }
    assert.deepEqual(labels, ['125%', '156%', '195%', '244%', '305%', '381%', '400%', '400%']);
    assert.equal((await zoomView(app)).zoomed, true);
    labels.length = 0;
    for (let press = 0; press < 8; press += 1) {
      await zoomKey(app, '-');
      labels.push((await zoomView(app)).label);
    }
    assert.deepEqual(labels, ['320%', '256%', '205%', '164%', '131%', '105%', '', '']);
    const view = await zoomView(app);
    assert.equal(view.zoomed, false);
    assert.match(view.transform, /^translate\(0px(, 0px)?\) scale\(1\)$/);
  });

  await step('zoom 2 about a point keeps that point under the pointer', async () => {
    // From 1.6, where the sheet overflows the area both ways, so no clamp is involved.
    const start = await zoomView(app);
    await pinch(app, start.area.left + start.area.width / 2, start.area.top + start.area.height / 2, deltasTo(1.6));
    const before = await zoomView(app);
    assert.equal(before.label, '160%');
    const point = {
      x: Math.round(before.sheet.left + before.sheet.width * 0.4),
      y: Math.round(before.sheet.top + before.sheet.height * 0.45),
    };
    const share = (view) => ({
      x: (point.x - view.sheet.left) / view.sheet.width,
      y: (point.y - view.sheet.top) / view.sheet.height,
    });
    await pinch(app, point.x, point.y, [-100]);
    const after = await zoomView(app);
    assert.equal(after.label, '200%');
    assert.ok(Math.abs(after.sheet.width - 2 * start.sheet.width) < 0.5, `sheet ${after.sheet.width} wide`);
    const [was, is] = [share(before), share(after)];
    assert.ok(Math.abs(is.x - was.x) < 1e-3 && Math.abs(is.y - was.y) < 1e-3, JSON.stringify({ was, is }));
  });

  await step('zooming out near an edge moves the sheet just enough to leave no gap', async () => {
    const start = await zoomView(app);
    await pinch(app, start.area.left + start.area.width / 2, start.area.top + start.area.height / 2, deltasTo(2));
    // Dragged as far right as it goes: the sheet's left edge lies on the area's.
    const corner = { x: Math.round(start.area.left + 5), y: Math.round(start.area.top + start.area.height / 2) };
    await drag(app, corner, { x: corner.x + Math.round(start.area.width) - 10, y: corner.y });
    const before = await zoomView(app);
    assert.ok(Math.abs(before.sheet.left - before.area.left) < 0.5, JSON.stringify(before));
    // Zooming out about the right edge would pull the sheet's left edge into the area.
    const point = { x: Math.round(before.area.left + before.area.width - 10), y: corner.y };
    await pinch(app, point.x, point.y, [100]);
    const after = await zoomView(app);
    assert.equal(after.label, '160%');
    const unclamped = point.x - (point.x - before.sheet.left) / 1.25;
    assert.ok(unclamped > after.area.left + 100);
    assert.ok(Math.abs(after.sheet.left - after.area.left) < 0.5, JSON.stringify(after));
  });

  await step('at zoom 1 the pan is always 0 and a drag is a click', async () => {
    const start = await zoomView(app);
    await pinch(app, start.area.left + 10, start.area.top + 10, [-60, 60]);
    const back = await zoomView(app);
    assert.deepEqual([back.label, back.sheet], ['', start.sheet]);
    assert.match(back.transform, /^translate\(0px(, 0px)?\) scale\(1\)$/);
    assert.equal(back.cursor, 'pointer');
    const x = Math.round(start.area.left + start.area.width * 0.75);
    const y = Math.round(start.area.top + start.area.height / 2);
    await drag(app, { x, y }, { x: x - 200, y: y + 100 });
    const after = await zoomView(app);
    assert.deepEqual(after.sheet, start.sheet);
    await app.waitFor(() => document.querySelector('[data-page-label]').textContent === '2-3 / 12쪽');
  });

  await step('a drag while zoomed moves the sheet within its bounds and turns nothing', async () => {
    const start = await zoomView(app);
    const centre = { x: start.area.left + start.area.width / 2, y: start.area.top + start.area.height / 2 };
    await pinch(app, centre.x, centre.y, deltasTo(2));
    const zoomed = await zoomView(app);
    assert.equal(zoomed.cursor, 'grab');
    await app.execute(() => {
      const area = document.querySelector('[data-book-area]');
      window.dragCursors = [];
      area.addEventListener('pointermove', (event) => {
        if (event.buttons === 1) window.dragCursors.push(getComputedStyle(area).cursor);
      });
    });
    const from = { x: Math.round(centre.x), y: Math.round(centre.y) };
    await drag(app, from, { x: from.x + 120, y: from.y - 80 });
    assert.deepEqual(await app.execute(() => [...new Set(window.dragCursors)]), ['grabbing']);
    const moved = await zoomView(app);
    const by = { x: moved.sheet.left - zoomed.sheet.left, y: moved.sheet.top - zoomed.sheet.top };
    assert.ok(Math.abs(by.x - 120) < 0.5 && Math.abs(by.y + 80) < 0.5, `moved by ${JSON.stringify(by)}`);
    assert.equal(moved.pageLabel, '1 / 12쪽');
    // Far towards the bottom right: the sheet's top-left corner stops at the area's.
    const corner = { x: Math.round(start.area.left + 5), y: Math.round(start.area.top + 5) };
    await drag(app, corner, {
      x: corner.x + Math.round(start.area.width) - 10,
      y: corner.y + Math.round(start.area.height) - 10,
    });
    const clamped = await zoomView(app);
    assert.ok(clamped.sheet.left <= clamped.area.left + 0.5 && clamped.sheet.top <= clamped.area.top + 0.5);
    assert.ok(
      clamped.sheet.left > zoomed.sheet.left && Math.abs(clamped.sheet.top - clamped.area.top) < 0.5,
      JSON.stringify(clamped),
    );
    assert.equal(clamped.pageLabel, '1 / 12쪽');
  });

  await step('a sharp rendering replaces the scaled one 250 ms after the last change, at most 4000 px', async () => {
    await app.execute(() => {
      window.zoomChanges = [];
      window.rightSizes = [];
      const host = document.querySelector('[data-zoom-host]');
      const right = document.querySelector('[data-page="right"]');
      new MutationObserver(() => window.zoomChanges.push(performance.now())).observe(host, { attributes: true });
      const noteSize = () => window.rightSizes.push({ t: performance.now(), height: right.height });
      new MutationObserver(noteSize).observe(right, { attributes: true, attributeFilter: ['height'] });
    });
    // Five quick presses: only the last zoom is rendered.
    await zoomKey(app, '=', 5);
    assert.equal((await zoomView(app)).label, '305%');
    const sharpHeight = Math.round(BASE_RENDER_HEIGHT * 1.25 ** 5);
    await app.waitFor((height) => document.querySelector('[data-page="right"]').height >= height - 1, [sharpHeight], {
      timeout: 20000,
    });
    const { zoomChanges, rightSizes } = await app.execute(() => ({
      zoomChanges: window.zoomChanges,
      rightSizes: window.rightSizes,
    }));
    const lastChange = zoomChanges.at(-1);
    const sharp = rightSizes.find(({ height }) => height >= sharpHeight - 1);
    assert.ok(sharp.t - lastChange >= 250, `drawn ${sharp.t - lastChange} ms after the last change`);
    assert.ok(rightSizes.every(({ t, height }) => t > lastChange || height <= BASE_RENDER_HEIGHT));

    await zoomKey(app, '=', 2);
    assert.equal((await zoomView(app)).label, '400%');
    await app.waitFor(() => document.querySelector('[data-page="right"]').height >= 3999, [], { timeout: 20000 });
    await sleep(500);
    assert.equal(await app.execute(() => document.querySelector('[data-page="right"]').height), 4000);

    await zoomKey(app, '0');
    await app.waitFor((base) => document.querySelector('[data-page="right"]').height <= base, [BASE_RENDER_HEIGHT], {
      timeout: 20000,
    });
  });

  await step('turning while zoomed keeps zoom and pan, and sharpens the new spread', async () => {
    const start = await zoomView(app);
    await pinch(app, start.area.left + start.area.width * 0.6, start.area.top + 100, deltasTo(2));
    const zoomed = await zoomView(app);
    await app.waitFor(() => document.querySelector('[data-page="right"]').height >= 2399, [], { timeout: 20000 });
    await press(app, 'ArrowRight');
    await app.waitFor(() => document.querySelector('[data-page-label]').textContent === '2-3 / 12쪽');
    await app.waitFor(() => document.querySelector('[data-flipper]').hidden);
    const turned = await zoomView(app);
    assert.deepEqual([turned.label, turned.transform, turned.sheet], [zoomed.label, zoomed.transform, zoomed.sheet]);
    await app.waitFor(
      () => ['left', 'right'].every((side) => document.querySelector(`[data-page="${side}"]`).height >= 2399),
      [],
      { timeout: 20000 },
    );
  });

  await step('a screenshot at 300%', async (st) => {
    // About the cover's page number, whose edges show whether the page was rendered again.
    const { sheet } = await zoomView(app);
    await pinch(app, sheet.left + sheet.width * 0.57, sheet.top + sheet.height * 0.15, deltasTo(3));
    assert.equal((await zoomView(app)).label, '300%');
    await app.waitFor(() => document.querySelector('[data-page="right"]').height >= 3599, [], { timeout: 20000 });
    const path = await app.screenshot('zoom-300');
    st.diagnostic(`looked at: ${path}`);
  });
});

test('the sheet fits the book area, centred, as the window changes; a reopened book starts at zoom 1', async (t) => {
  let coloured;
  let wide;
  const app = await launchApp(t, {
    windowManager: true,
    setup(dirs) {
      coloured = writeColouredBook(join(dirs.files, 'colours.pdf'));
      wide = join(dirs.files, 'wide.pdf');
      writeFileSync(
        wide,
        pdfBytes([
          '<< /Type /Catalog /Pages 2 0 R >>',
          '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>',
        ]),
      );
    },
  });
  // Where the sheet should lie in the book area: the largest rectangle of the spread's aspect, centred.
  const expectedSheet = (area, aspect) => {
    const width = Math.min(area.innerWidth, area.innerHeight * aspect);
    const height = width / aspect;
    return { left: (area.innerWidth - width) / 2, top: (area.innerHeight - height) / 2, width, height };
  };
  const measure = () =>
    app.execute(() => {
      const area = document.querySelector('[data-book-area]');
      const areaRect = area.getBoundingClientRect();
      const sheet = document.querySelector('[data-sheet]').getBoundingClientRect();
      return {
        area: { innerWidth: area.clientWidth, innerHeight: area.clientHeight },
        sheet: {
          left: sheet.left - areaRect.left - area.clientLeft,
          top: sheet.top - areaRect.top - area.clientTop,
          width: sheet.width,
          height: sheet.height,
        },
        window: [innerWidth, innerHeight],
      };
    });
  // The sheet is laid out again when the book area reports its new size, a frame or so later.
  const assertFits = async (aspect, why) => {
    const deadline = Date.now() + 3000;
    for (;;) {
      const { area, sheet, window } = await measure();
      const wanted = expectedSheet(area, aspect);
      const fits = ['left', 'top', 'width', 'height'].every((side) => Math.abs(sheet[side] - wanted[side]) <= 1);
      if (fits) return window;
      if (Date.now() > deadline) assert.fail(`${why}, window ${window}: sheet ${JSON.stringify(sheet)}, wanted ${JSON.stringify(wanted)}`);
      await sleep(100);
    }
  };
  const untilWindow = (changed) => app.waitFor((before) => `${innerWidth},${innerHeight}` !== before, [changed.join(',')]);

  // aspect: the first page's width ÷ height times the pages per spread.
  for (const { name, book, label, aspect } of [
    { name: 'two pages of 420 × 595 pt', book: () => coloured, label: '1 / 12쪽', aspect: (420 / 595) * 2 },
    { name: 'one landscape page', book: () => wide, label: '1 / 1쪽', aspect: 842 / 595 },
  ]) {
    await t.test(name, async () => {
      await app.runSecondLaunch([book()]);
      await app.waitFor((label) => document.querySelector('[data-page-label]').textContent === label, [label], { timeout: 20000 });
      const maximized = await assertFits(aspect, 'maximized');
      await app.driver.command('POST', '/window/rect', { width: 900, height: 760 });
      await untilWindow(maximized);
      const smaller = await assertFits(aspect, 'after a resize');
      await press(app, 'F11');
      await app.waitFor(() => innerWidth === screen.width && innerHeight === screen.height);
      await assertFits(aspect, 'in full screen');
      await press(app, 'Escape');
      await app.waitFor((smaller) => `${innerWidth},${innerHeight}` === smaller, [smaller.join(',')]);
      await app.driver.command('POST', '/window/maximize', {});
      await untilWindow(smaller);
    });
  }

  await t.test('a book left zoomed opens again at zoom 1', async () => {
    await app.runSecondLaunch([coloured]);
    await app.waitFor(() => document.querySelector('[data-page-label]').textContent === '1 / 12쪽', [], { timeout: 20000 });
    await zoomKey(app, '=', 2);
    assert.equal((await zoomView(app)).label, '156%');
    await app.driver.click(await app.driver.find('[data-back]'));
    await app.waitFor(() => document.querySelector('[data-view="reader"]').hidden);
    await app.execute(() =>
      [...document.querySelectorAll('.book-card')]
        .find((card) => card.querySelector('.book-title').textContent === 'colours')
        .querySelector('.book-open')
        .click(),
    );
    await app.waitFor(() => document.querySelector('[data-page="right"]').width > 0 && document.querySelector('[data-page-label]').textContent === '1 / 12쪽', [], {
      timeout: 20000,
    });
    const reopened = await zoomView(app);
    assert.deepEqual([reopened.label, reopened.zoomed, reopened.cursor], ['', false, 'pointer']);
    assert.match(reopened.transform, /^(|translate\(0px(, 0px)?\) scale\(1\))$/);
    await assertFits((420 / 595) * 2, 'reopened');
  });
});

test('a touchpad pinch zooms the book about the pointer and never magnifies the page', async (t) => {
  const app = await openColouredBook(t, { screen: SCREEN });
  const pageScale = () =>
    app.execute(() => ({ innerWidth, innerHeight, devicePixelRatio, visual: visualViewport.scale }));
  const before = await pageScale();
  const { sheet } = await zoomView(app);
  const pointer = { x: sheet.left + sheet.width * 0.4, y: sheet.top + sheet.height * 0.45 };

  // A real GdkEventTouchpadPinch put into the view: fingers apart to twice their distance. (Each
  // step magnifies the sheet beyond the book area, so no step centres it.)
  const reply = await app.ipc('automation/touchpad_pinch', { json: { ...pointer, scales: [1.6, 2] } });
  assert.equal(reply.status, 200);
  await app.waitFor(() => document.querySelector('[data-zoom-label]').textContent === '200%');

  const zoomed = await zoomView(app);
  // The content under the pointer stayed under it.
  const across = (rect) => [(pointer.x - rect.left) / rect.width, (pointer.y - rect.top) / rect.height];
  const [beforeX, beforeY] = across(sheet);
  const [afterX, afterY] = across(zoomed.sheet);
  assert.ok(Math.abs(afterX - beforeX) < 0.002 && Math.abs(afterY - beforeY) < 0.002, JSON.stringify(zoomed.sheet));
  assert.deepEqual(await pageScale(), before, 'the page itself is not magnified');
  t.diagnostic(`screenshot: ${await app.screenshot('touchpad-pinch-200')}`);

  // Fingers together again, to half their distance: from 200% back to 100%.
  await app.ipc('automation/touchpad_pinch', { json: { ...pointer, scales: [0.8, 0.5] } });
  await app.waitFor(() => document.querySelector('[data-zoom-label]').textContent === '');
  assert.deepEqual(await pageScale(), before);
});
