import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBitmap, recordSurfaces } from './fake-surfaces';
import { easeTurn, leafPose, PageTurn, turningSide, type Side, type Turn } from './page-turn';
import { READER_MARKUP } from './reader-markup';
import { drawBitmap } from './surface';

const FRAME_MS = 1000 / 60;

// Display frames that come only when the test draws one, on a clock that only the test moves.
function fakeFrames() {
  let now = 1000;
  let waiting: Array<() => void> = [];
  return {
    clock: { now: () => now, nextFrame: () => new Promise<void>((resolve) => waiting.push(resolve)) },
    waiting: () => waiting.length,
    async frame(ms = FRAME_MS) {
      now += ms;
      const due = waiting;
      waiting = [];
      for (const resolve of due) resolve();
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

let surfaces: ReturnType<typeof recordSurfaces>;
beforeEach(() => {
  surfaces = recordSurfaces();
});
afterEach(() => vi.restoreAllMocks());

function setUp({ left = null as string | null, right = null as string | null, reducedMotion = false } = {}) {
  document.body.innerHTML = READER_MARKUP;
  const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
  const sheet = $('[data-sheet]');
  const leftPage = $<HTMLCanvasElement>('[data-page="left"]');
  const rightPage = $<HTMLCanvasElement>('[data-page="right"]');
  drawBitmap(leftPage, left ? fakeBitmap(left) : null);
  drawBitmap(rightPage, right ? fakeBitmap(right) : null);
  const frames = fakeFrames();
  let navToken = 1;
  const flipper = $('[data-flipper]');
  const front = $<HTMLCanvasElement>('[data-flipper-front]');
  const back = $<HTMLCanvasElement>('[data-flipper-back]');
  const shade = $('[data-flipper-shade]');
  const pageTurn = new PageTurn({
    sheet,
    navToken: () => navToken,
    clock: frames.clock,
    prefersReducedMotion: () => reducedMotion,
  });
  return {
    pageTurn,
    frames,
    flipper,
    /** What the reader does when it jumps: a new token and the flipper hidden. */
    interrupt() {
      navToken += 1;
      flipper.hidden = true;
    },
    /** What the user sees: the two pages and, while it is shown, the leaf. */
    view: () => ({
      left: surfaces.shows(leftPage),
      right: surfaces.shows(rightPage),
      leaf: flipper.hidden
        ? null
        : {
            side: flipper.classList.contains('is-right') ? 'right' : 'left',
            face: front.hidden ? surfaces.shows(back) : surfaces.shows(front),
            scale: Number(/scaleX\(([^)]+)\)/.exec(flipper.style.transform)![1]),
            shade: Number(shade.style.opacity),
          },
    }),
    faces: () => [surfaces.shows(front), surfaces.shows(back)],
  };
}

const turn = (patch: Partial<Turn>): Turn => ({
  direction: 1,
  rightToLeft: false,
  seconds: 0.45,
  navToken: 1,
  landing: null,
  under: null,
  frontAspect: 0.7,
  backAspect: 0.7,
  ...patch,
});

// Runs frames until the turn lands; returns what was seen at the start and at every frame.
async function runToLanding(ui: ReturnType<typeof setUp>, landing: Promise<void>) {
  let landed = false;
  void landing.then(() => (landed = true));
  const seen = [ui.view()];
  while (!landed) {
    await ui.frames.frame();
    seen.push(ui.view());
    if (seen.length > 100) throw new Error('the turn never landed');
  }
  return seen;
}

describe('PageTurn', () => {
  it('forward from the cover: the cover lifts, page 3 lies beneath, page 2 lands on the left', async () => {
    const ui = setUp({ left: null, right: 'p1' });
    const landing = ui.pageTurn.present(turn({ direction: 1, landing: fakeBitmap('p2'), under: fakeBitmap('p3') }));
    expect(ui.faces()).toEqual(['p1', 'p2']);
    const seen = await runToLanding(ui, landing);

    expect(seen[0]).toEqual({ left: null, right: 'p3', leaf: { side: 'right', face: 'p1', scale: 1, shade: 0 } });
    const beforeFlip = seen.filter((view) => view.leaf?.side === 'right');
    const afterFlip = seen.filter((view) => view.leaf?.side === 'left');
    expect(beforeFlip.every((view) => view.leaf!.face === 'p1' && view.left === null)).toBe(true);
    expect(afterFlip.every((view) => view.leaf!.face === 'p2' && view.left === null)).toBe(true);
    expect(seen.at(-1)).toEqual({ left: 'p2', right: 'p3', leaf: null });
    // The leaf narrows to the spine and darkens, then widens and brightens.
    const scales = seen.slice(0, -1).map((view) => view.leaf!.scale);
    const middle = beforeFlip.length;
    expect(scales.slice(0, middle)).toEqual([...scales.slice(0, middle)].sort((a, b) => b - a));
    expect(scales.slice(middle)).toEqual([...scales.slice(middle)].sort((a, b) => a - b));
    // The last frame lands the leaf: scale back at 1, no shade, the faces emptied.
    const shade = ui.flipper.querySelector<HTMLElement>('[data-flipper-shade]')!;
    expect([ui.flipper.style.transform, shade.style.opacity]).toEqual(['scaleX(1)', '0']);
    expect(ui.faces()).toEqual([null, null]);
  });

  it.each([
    {
      name: 'back into the cover spread: the left is emptied, the cover lands on the right',
      before: { left: 'p2', right: 'p3' },
      turn: { direction: -1, landing: 'p1', under: null },
      start: { left: null, right: 'p3', leaf: { side: 'left', face: 'p2', scale: 1, shade: 0 } },
      end: { left: null, right: 'p1', leaf: null },
    },
    {
      name: 'forward into a last spread with only a left page: the right is emptied and stays empty',
      before: { left: 'p4', right: 'p5' },
      turn: { direction: 1, landing: 'p6', under: null },
      start: { left: 'p4', right: null, leaf: { side: 'right', face: 'p5', scale: 1, shade: 0 } },
      end: { left: 'p6', right: null, leaf: null },
    },
    {
      name: 'a landing page that failed to render: the leaf shows only its shade, the side ends empty',
      before: { left: 'p2', right: 'p3' },
      turn: { direction: 1, landing: null, under: 'p5' },
      start: { left: 'p2', right: 'p5', leaf: { side: 'right', face: 'p3', scale: 1, shade: 0 } },
      end: { left: null, right: 'p5', leaf: null },
    },
    {
      name: 'forward in a book read from right to left: the left page lifts, the next lands on the right',
      before: { left: 'p3', right: 'p2' },
      turn: { direction: 1, rightToLeft: true, landing: 'p4', under: 'p5' },
      start: { left: 'p5', right: 'p2', leaf: { side: 'left', face: 'p3', scale: 1, shade: 0 } },
      end: { left: 'p5', right: 'p4', leaf: null },
    },
    {
      name: 'back in a book read from right to left: the right page lifts, the one before lands on the left',
      before: { left: 'p5', right: 'p4' },
      turn: { direction: -1, rightToLeft: true, landing: 'p3', under: 'p2' },
      start: { left: 'p5', right: 'p2', leaf: { side: 'right', face: 'p4', scale: 1, shade: 0 } },
      end: { left: 'p3', right: 'p2', leaf: null },
    },
  ])('$name', async ({ before, turn: { landing, under, ...rest }, start, end }) => {
    const ui = setUp(before);
    const bitmap = (page: string | null) => (page ? fakeBitmap(page) : null);
    const landed = ui.pageTurn.present(turn({ ...rest, landing: bitmap(landing), under: bitmap(under) }));
    const seen = await runToLanding(ui, landed);
    expect(seen[0]).toEqual(start);
    expect(seen.at(-1)).toEqual(end);
    // The leaf crosses the spine once, from the side it lifted from.
    const sides = seen.flatMap((view) => (view.leaf ? [view.leaf.side] : []));
    const crossings = sides.filter((side, i) => side !== sides[i - 1]);
    expect(crossings).toEqual([start.leaf.side, start.leaf.side === 'right' ? 'left' : 'right']);
  });

  it('the leaf has the shape of the lifting page, then of the landing page', async () => {
    const ui = setUp({ left: 'p2', right: 'p3' });
    const landing = ui.pageTurn.present(
      turn({ landing: fakeBitmap('p4'), under: fakeBitmap('p5'), frontAspect: 0.7, backAspect: 0.77 }),
    );
    let landed = false;
    void landing.then(() => (landed = true));
    const shapes = new Set<string>();
    while (!landed) {
      if (!ui.flipper.hidden) shapes.add(`${ui.view().leaf!.side} ${parseFloat(ui.flipper.style.aspectRatio)}`);
      await ui.frames.frame();
    }
    expect([...shapes]).toEqual(['right 0.7', 'left 0.77']);
  });

  it.each([
    { seconds: 0.45, flipFrame: 14, lastFrame: 27 },
    { seconds: 0.15, flipFrame: 5, lastFrame: 9 },
  ])('a turn of $seconds s flips at half time and lands at its end', async ({ seconds, flipFrame, lastFrame }) => {
    const ui = setUp({ left: 'p2', right: 'p3' });
    const landing = ui.pageTurn.present(turn({ seconds, landing: fakeBitmap('p4'), under: fakeBitmap('p5') }));
    const seen = await runToLanding(ui, landing);
    // seen[n] is what frame n shows, n × 1/60 s after the start; the frame that reaches the end lands.
    expect(seen.findIndex((view) => view.leaf?.side === 'left')).toBe(flipFrame);
    expect(seen.length - 1).toBe(lastFrame);
    expect(seen.at(-1)!.leaf).toBeNull();
    seen.slice(0, -1).forEach((view, frame) => {
      const eased = easeTurn(Math.min(1, (frame * FRAME_MS) / (seconds * 1000)));
      const scale = Math.abs(Math.cos(Math.PI * eased));
      expect(view.leaf!.scale).toBeCloseTo(scale, 10);
      expect(view.leaf!.shade).toBeCloseTo((1 - scale) * 0.35, 10);
    });
  });

  it('with reduced motion the new spread is drawn at once and no leaf is shown', async () => {
    const ui = setUp({ left: 'p2', right: 'p3', reducedMotion: true });
    const shown: boolean[] = [];
    new MutationObserver(() => shown.push(!ui.flipper.hidden)).observe(ui.flipper, { attributes: true });
    await ui.pageTurn.present(turn({ landing: fakeBitmap('p4'), under: fakeBitmap('p5') }));
    expect(ui.view()).toEqual({ left: 'p4', right: 'p5', leaf: null });
    expect(ui.frames.waiting()).toBe(0);
    expect(shown).not.toContain(true);
  });

  it('an interruption ends the turn at the next frame without touching any surface', async () => {
    const ui = setUp({ left: 'p2', right: 'p3' });
    let landed = false;
    const landing = ui.pageTurn.present(turn({ landing: fakeBitmap('p4'), under: fakeBitmap('p5') }));
    void landing.then(() => (landed = true));
    for (let frame = 0; frame < 10; frame += 1) await ui.frames.frame();
    const transform = ui.flipper.style.transform;
    ui.interrupt();
    const drawings = surfaces.drawings.length;
    await ui.frames.frame();
    expect(landed).toBe(true);
    expect(surfaces.drawings.length).toBe(drawings);
    expect(ui.view()).toEqual({ left: 'p2', right: 'p5', leaf: null });
    expect(ui.flipper.style.transform).toBe(transform);
    expect(ui.frames.waiting()).toBe(0);
  });

  it('a turn after an interrupted one shows no leftover scale', async () => {
    const ui = setUp({ left: 'p2', right: 'p3' });
    void ui.pageTurn.present(turn({ landing: fakeBitmap('p4'), under: fakeBitmap('p5') }));
    for (let frame = 0; frame < 12; frame += 1) await ui.frames.frame();
    ui.interrupt();
    await ui.frames.frame();
    void ui.pageTurn.present(turn({ direction: -1, navToken: 2, landing: fakeBitmap('p3'), under: fakeBitmap('p2') }));
    expect(ui.view().leaf).toEqual({ side: 'left', face: 'p2', scale: 1, shade: 0 });
  });

  it.each<[number, boolean, Side]>([
    [1, false, 'right'],
    [-1, false, 'left'],
    [1, true, 'left'],
    [-1, true, 'right'],
  ])('a turn of direction %s, right to left %s, lifts the %s page', (direction, rightToLeft, side) => {
    expect(turningSide(direction, rightToLeft)).toBe(side);
  });

  // Eased progress, the leaf's side and face turning from the right, and its scale; from the left, mirrored.
  it.each<[number, Side, 'front' | 'back', number]>([
    [0, 'right', 'front', 1],
    [0.25, 'right', 'front', Math.SQRT1_2],
    [0.4999, 'right', 'front', Math.abs(Math.cos(Math.PI * 0.4999))],
    [0.5, 'left', 'back', 0],
    [0.75, 'left', 'back', Math.SQRT1_2],
    [1, 'left', 'back', 1],
  ])('leafPose at %s: from the right on the %s, %s face', (eased, sideFromRight, face, scale) => {
    const mirrored: Side = sideFromRight === 'right' ? 'left' : 'right';
    for (const [from, side] of [['right', sideFromRight], ['left', mirrored]] as const) {
      const pose = leafPose(eased, from);
      expect([pose.side, pose.face]).toEqual([side, face]);
      expect(pose.scale).toBeCloseTo(scale, 12);
      expect(pose.shadeOpacity).toBeCloseTo((1 - scale) * 0.35, 12);
    }
  });

  it.each([
    [0, 0],
    [0.25, 0.15625],
    [0.5, 0.5],
    [0.75, 0.84375],
    [1, 1],
  ])('easeTurn(%s) = %s', (progress, eased) => {
    expect(easeTurn(progress)).toBeCloseTo(eased, 12);
  });
});
