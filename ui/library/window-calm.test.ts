import { beforeEach, describe, expect, it } from 'vitest';
import {
  CALM_FRAMES,
  INPUT_QUIET_MS,
  LATEST_ON_TIME_MS,
  LEARNED_GAPS,
  LONGEST_WAIT_MS,
  ON_TIME_FRAME_MS,
  WindowCalm,
  type WindowClock,
} from './window-calm';

// A clock and a display the test moves by hand: `frame(gap)` draws the next frame `gap` ms after
// the last, `pass(ms)` lets time go by without a frame; timers fire as their time comes.
class FakeClock implements WindowClock {
  time = 0;
  #frameCallbacks: ((time: number) => void)[] = [];
  #timers: { at: number; callback: () => void }[] = [];

  requestFrame(callback: (time: number) => void): void {
    this.#frameCallbacks.push(callback);
  }
  now(): number {
    return this.time;
  }
  setTimeout(callback: () => void, ms: number): void {
    this.#timers.push({ at: this.time + ms, callback });
  }
  pass(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.#timers.filter(({ at }) => at <= end).sort((a, b) => a.at - b.at)[0];
      if (due === undefined) break;
      this.#timers.splice(this.#timers.indexOf(due), 1);
      this.time = Math.max(this.time, due.at);
      due.callback();
    }
    this.time = end;
  }
  frame(gap: number): void {
    this.pass(gap);
    const callbacks = this.#frameCallbacks;
    this.#frameCallbacks = [];
    for (const callback of callbacks) callback(this.time);
  }
}

let clock: FakeClock;
let calm: WindowCalm;
let settled: boolean;

function wait(): void {
  settled = false;
  void calm.whenCalm().then(() => (settled = true));
}
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  clock = new FakeClock();
  calm = new WindowCalm(clock);
});

// Lets the window draw frames `pace` ms apart through waits until it has seen `LEARNED_GAPS` of them.
function learnPace(pace: number): void {
  for (let seen = 0; seen < LEARNED_GAPS; seen += CALM_FRAMES) {
    void calm.whenCalm();
    for (let i = 0; i <= CALM_FRAMES; i += 1) clock.frame(pace);
    clock.pass(LONGEST_WAIT_MS);
  }
}

describe('WindowCalm', () => {
  // Each case: the pace the window kept before (its usual frame interval), the frame gaps it draws
  // after the call, and whether that lets the work go.
  it.each<[string, number, number[], boolean]>([
    ['frames on time', 16, Array(CALM_FRAMES + 1).fill(16), true],
    ['one frame too few', 16, Array(CALM_FRAMES).fill(16), false],
    ['late frames', 16, Array(10).fill(ON_TIME_FRAME_MS + 10), false],
    ['a late frame breaking the run', 16, [16, 16, 80, ...Array(CALM_FRAMES - 1).fill(16)], false],
    ['a late frame, then a whole run on time', 16, [16, 80, ...Array(CALM_FRAMES).fill(16)], true],
    ['a window drawn in software at its own slower pace', 60, Array(CALM_FRAMES + 1).fill(60), true],
    ['that window late for its pace', 60, Array(4).fill(95), false],
    ['a window slower than any pace counted on time', LATEST_ON_TIME_MS + 20, Array(4).fill(LATEST_ON_TIME_MS + 20), false],
  ])('%s', async (_, pace, gaps, goes) => {
    learnPace(pace);
    await flush();
    wait();
    for (const gap of gaps) clock.frame(gap);
    await flush();
    expect(settled).toBe(goes);
  });

  it('holds back while the user scrolls or clicks, and lets go once the frames come on time after it', async () => {
    wait();
    for (let i = 0; i < 20; i += 1) {
      calm.noteInput();
      clock.frame(16);
    }
    await flush();
    expect(settled).toBe(false);
    // Frames until just before the quiet time after the last input ends.
    for (let t = 16; t < INPUT_QUIET_MS; t += 16) clock.frame(16);
    await flush();
    expect(settled).toBe(false);
    for (let i = 0; i < CALM_FRAMES; i += 1) clock.frame(16);
    await flush();
    expect(settled).toBe(true);
  });

  it.each(['scroll', 'wheel', 'pointerdown', 'keydown'])('takes a %s on the watched target for input', async (type) => {
    const target = new EventTarget();
    calm.watchInput(target);
    wait();
    target.dispatchEvent(new Event(type));
    for (let i = 0; i <= CALM_FRAMES; i += 1) clock.frame(16);
    await flush();
    expect(settled).toBe(false);
  });

  it('lets the work go after the longest wait when the frames never come on time, or none come', async () => {
    wait();
    const late = LATEST_ON_TIME_MS + 50;
    for (let t = late; t < LONGEST_WAIT_MS; t += late) clock.frame(late);
    await flush();
    expect(settled).toBe(false);
    clock.pass(100);
    await flush();
    expect(settled).toBe(true);
    wait();
    clock.pass(LONGEST_WAIT_MS);
    await flush();
    expect(settled).toBe(true);
  });

  it('counts the longest wait from the end of the input', async () => {
    wait();
    clock.pass(LONGEST_WAIT_MS - 100);
    calm.noteInput();
    clock.pass(200);
    await flush();
    expect(settled).toBe(false);
    clock.pass(INPUT_QUIET_MS + LONGEST_WAIT_MS);
    await flush();
    expect(settled).toBe(true);
  });
});
