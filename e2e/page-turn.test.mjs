// The page turn in the real application: what the turning leaf and the page surfaces show while a
// spread turns, how long turns take when several are queued, interruption by a jump, and reduced
// motion. The book's pages are solid colours, so one pixel of a surface tells which page it shows.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { openColouredBook } from './open-coloured-book.mjs';
import { pageOfColour } from './page-turn-book.mjs';
import { press } from './reader-input.js';
import { waitForSpread } from './reader-state.js';

/** The coloured book on its first spread, with the turn recorder installed. */
async function openWithRecorder(t, options) {
  const app = await openColouredBook(t, options);
  await app.execute(installTurnRecorder);
  return app;
}

/**
 * In the page: `turnRecorder.surfaces()` samples the left and right pages and the leaf's two faces.
 * `turnRecorder.start(withColours)` records every step of the animation (each change of the leaf,
 * with what it shows) and the times at which the leaf appears and disappears; `stop()` gives the
 * record. Steps are recorded as they are made, however few display frames the machine manages.
 */
function installTurnRecorder() {
  const $ = (selector) => document.querySelector(selector);
  const flipper = $('[data-flipper]');
  const surfaces = ['[data-page="left"]', '[data-page="right"]', '[data-flipper-front]', '[data-flipper-back]'].map($);
  const colour = (surface) => {
    if (surface.width === 0) return null;
    const pixel = surface.getContext('2d').getImageData(surface.width / 2, surface.height * 0.7, 1, 1).data;
    return Array.from(pixel.slice(0, 3));
  };
  let record = null;
  let hidden = flipper.hidden;
  new MutationObserver((changes) => {
    const t = performance.now();
    changes.forEach((change, index) => {
      if (change.target !== flipper || change.attributeName !== 'hidden') return;
      // The value this change set is the one the next such change found, or the current one.
      const isHiddenChange = (later) => later.target === flipper && later.attributeName === 'hidden';
      const next = changes.slice(index + 1).find(isHiddenChange);
      const isHidden = (next ? next.oldValue : flipper.getAttribute('hidden')) !== null;
      if (isHidden !== hidden) record?.leaf.push({ t, shown: !isHidden });
      hidden = isHidden;
    });
    if (!record || flipper.hidden) return;
    const side = flipper.classList.contains('is-right') ? 'right' : 'left';
    const step = { t, side, transform: flipper.style.transform };
    if (record.withColours) {
      const [left, right, front, back] = surfaces.map(colour);
      Object.assign(step, { face: surfaces[2].hidden ? back : front, left, right });
    }
    record.steps.push(step);
  }).observe(flipper, {
    subtree: true,
    attributes: true,
    attributeFilter: ['hidden', 'class', 'style'],
    attributeOldValue: true,
  });
  window.turnRecorder = {
    surfaces: () => surfaces.map(colour),
    start(withColours) {
      record = { withColours, leaf: [], steps: [] };
    },
    stop() {
      const result = record;
      record = null;
      return result;
    },
  };
}

/**
 * The length of each recorded turn as its animation steps imply it: a step's scale and side give the
 * eased progress, smoothstep's inverse the share of the time gone since the leaf appeared.
 */
function impliedTurnSeconds({ leaf, steps }) {
  const turns = [];
  for (let i = 0; i + 1 < leaf.length; i += 2) {
    const [shown, hidden] = [leaf[i], leaf[i + 1]];
    const during = steps.filter(({ t }) => t > shown.t && t < hidden.t);
    const startSide = steps.find(({ t }) => t >= shown.t)?.side;
    const estimates = during.flatMap(({ t, side, transform }) => {
      const scale = Number(/scaleX\(([^)]+)\)/.exec(transform)[1]);
      const eased = side === startSide ? Math.acos(scale) / Math.PI : 1 - Math.acos(scale) / Math.PI;
      const progress = 0.5 - Math.sin(Math.asin(1 - 2 * eased) / 3);
      return progress > 0.05 && progress < 0.95 ? [(t - shown.t) / 1000 / progress] : [];
    });
    turns.push({ shownFor: (hidden.t - shown.t) / 1000, estimates });
  }
  return turns;
}

test('page turns in two-page mode', async (t) => {
  const app = await openWithRecorder(t);

  await t.test('forward from the cover: the cover lifts over page 3, page 2 comes down on the left', async () => {
    await app.execute(() => window.turnRecorder.start(true));
    await press(app, 'ArrowRight');
    await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });
    const { steps } = await app.execute(() => window.turnRecorder.stop());
    const seen = steps.map(({ side, face, left, right }) => ({
      side,
      face: pageOfColour(face),
      left: pageOfColour(left),
      right: pageOfColour(right),
    }));
    const flip = seen.findIndex(({ side }) => side === 'left');
    assert.ok(flip > 0, `the leaf never came down on the left: ${JSON.stringify(seen)}`);
    for (const step of seen.slice(0, flip)) assert.deepEqual(step, { side: 'right', face: 0, left: null, right: 2 });
    for (const step of seen.slice(flip)) assert.deepEqual(step, { side: 'left', face: 1, left: null, right: 2 });
    assert.equal(await app.execute(() => document.querySelector('[data-flipper]').hidden), true);
  });

  await t.test('three quick steps run three turns of 0.45, 0.15 and 0.45 s, one after another', async () => {
    await press(app, 'Home');
    await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
    await app.execute(() => {
      window.labelsSeen = [];
      const label = document.querySelector('[data-page-label]');
      new MutationObserver(() => window.labelsSeen.push(label.textContent)).observe(label, { childList: true });
      window.turnRecorder.start(false);
    });
    await press(app, 'ArrowRight', 'ArrowRight', 'ArrowRight');
    await waitForSpread(app, '6-7 / 12쪽', { pages: [5, 6] });
    await sleep(100);
    const record = await app.execute(() => window.turnRecorder.stop());
    assert.deepEqual(await app.execute(() => window.labelsSeen), ['2-3 / 12쪽', '4-5 / 12쪽', '6-7 / 12쪽']);
    assert.deepEqual(record.leaf.map(({ shown }) => shown), [true, false, true, false, true, false]);
    const turns = impliedTurnSeconds(record);
    // Frames further apart than a short turn (an overloaded machine drawing in software) leave
    // nothing inside a 0.15 s turn to measure it by.
    const stepTimes = record.steps.map(({ t }) => t);
    const longestFrameGap = Math.max(0, ...stepTimes.slice(1).map((t, i) => (t - stepTimes[i]) / 1000));
    [0.45, 0.15, 0.45].forEach((seconds, i) => {
      const { shownFor, estimates } = turns[i];
      // A turn lands at the first frame after its time is up, and its steps keep its pace.
      assert.ok(shownFor >= seconds - 0.005, `turn ${i + 1} was shown for ${shownFor} s`);
      for (const estimate of estimates) {
        assert.ok(Math.abs(estimate - seconds) < seconds * 0.1, `turn ${i + 1} runs as if it took ${estimate} s`);
      }
      // On a machine slow to draw frames, a short turn may have no step inside it: then it must
      // at least land before a full turn would have.
      if (seconds < 0.45 && estimates.length === 0 && longestFrameGap > seconds) {
        t.diagnostic(`turn ${i + 1} not measurable: frames up to ${longestFrameGap} s apart`);
      } else if (seconds < 0.45) {
        assert.ok(estimates.length > 0 || shownFor < 0.45, `turn ${i + 1}: ${JSON.stringify(turns[i])}`);
      }
    });
  });

  await t.test('Home in mid-turn hides the leaf at once and shows spread 0 for good', async () => {
    await waitForSpread(app, '6-7 / 12쪽', { pages: [5, 6] });
    await app.execute(() => window.turnRecorder.start(false));
    await press(app, 'ArrowRight');
    await app.waitFor(() => !document.querySelector('[data-flipper]').hidden, [], { interval: 10 });
    await press(app, 'Home');
    assert.equal(await app.execute(() => document.querySelector('[data-flipper]').hidden), true);
    await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
    await sleep(600);
    const { leaf } = await app.execute(() => window.turnRecorder.stop());
    assert.deepEqual(leaf.map(({ shown }) => shown), [true, false], 'the leaf was shown again');
    await waitForSpread(app, '1 / 12쪽', { pages: [null, 0] });
  });

  await t.test('a screenshot in mid-turn', async () => {
    await press(app, 'ArrowRight');
    await app.waitFor(() => /scaleX\(0\.[0-8]/.test(document.querySelector('[data-flipper]').style.transform), [], {
      interval: 5,
    });
    // Let a frame with the narrowed leaf be drawn before the screenshot.
    await app.framesDrawn();
    const path = await app.screenshot('page-turn-mid-turn');
    t.diagnostic(`looked at: ${path}`);
    await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });
  });
});

test('with reduced motion a step shows the new spread at once, without a leaf', async (t) => {
  const app = await openWithRecorder(t, { withReducedMotion: true });
  assert.equal(await app.execute(() => matchMedia('(prefers-reduced-motion: reduce)').matches), true);
  await app.execute(() => window.turnRecorder.start(false));
  await press(app, 'ArrowRight');
  await waitForSpread(app, '2-3 / 12쪽', { pages: [1, 2] });
  await sleep(600);
  assert.deepEqual((await app.execute(() => window.turnRecorder.stop())).leaf, []);
});
