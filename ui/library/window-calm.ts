// Whether the window is free for background work: its frames come on time and the user is not
// scrolling, clicking or typing. Cover making waits for this before each step, so that an import
// gives way to whatever the user does meanwhile.

/** Asks for one call at the window's next display frame with that frame's time (`requestAnimationFrame`). */
export type FrameRequest = (callback: (time: number) => void) => void;

/** The clock and the frames the window keeps; the page passes the real ones. */
export interface WindowClock {
  requestFrame: FrameRequest;
  now(): number;
  setTimeout(callback: () => void, ms: number): void;
}

/**
 * A frame is on time when it comes at most this many times the window's usual frame interval after
 * the one before it. The usual interval is learned from the frames the window draws (a display's
 * refresh, or the slower pace of a machine whose drawing is done in software).
 */
export const LATE_FACTOR = 1.5;
/** The on-time limit is never below two frames of a 60 Hz display, nor above this many milliseconds. */
export const ON_TIME_FRAME_MS = 34;
export const LATEST_ON_TIME_MS = 100;
/** The usual frame interval is the 25th percentile of the last this many frame gaps seen. */
export const LEARNED_GAPS = 60;
/** Frames in a row on time after which the window counts as calm. */
export const CALM_FRAMES = 2;
/** Input holds background work back for this long after it. */
export const INPUT_QUIET_MS = 500;
/**
 * A window whose frames never come on time (a machine busy with other programs, a window that
 * draws no frames while it is hidden) still lets work go on this long after the input stopped.
 */
export const LONGEST_WAIT_MS = 500;

export const pageClock: WindowClock = {
  requestFrame: (callback) => requestAnimationFrame(callback),
  now: () => performance.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
};

export class WindowCalm {
  readonly #clock: WindowClock;
  #lastInput = -Infinity;
  // The last `LEARNED_GAPS` frame gaps, oldest first.
  readonly #gaps: number[] = [];

  constructor(clock: WindowClock = pageClock) {
    this.#clock = clock;
  }

  /** Notes the user's input: a scroll, a click, a key. */
  noteInput(): void {
    this.#lastInput = this.#clock.now();
  }

  /** Takes note of every scroll, wheel turn, pointer press and key the target sees. */
  watchInput(target: EventTarget): void {
    const note = () => this.noteInput();
    for (const type of ['scroll', 'wheel', 'pointerdown', 'keydown', 'touchstart']) {
      target.addEventListener(type, note, { capture: true, passive: true });
    }
  }

  /** The longest gap between two frames that counts as on time, after the window's usual pace. */
  #onTimeLimit(): number {
    if (this.#gaps.length === 0) return ON_TIME_FRAME_MS;
    const usual = [...this.#gaps].sort((a, b) => a - b)[Math.floor(this.#gaps.length / 4)];
    return Math.min(LATEST_ON_TIME_MS, Math.max(ON_TIME_FRAME_MS, usual * LATE_FACTOR));
  }

  #learn(gap: number): void {
    this.#gaps.push(gap);
    if (this.#gaps.length > LEARNED_GAPS) this.#gaps.shift();
  }

  /**
   * Settles once the user has left the input alone for `INPUT_QUIET_MS` and, since then, the window
   * has drawn `CALM_FRAMES` frames in a row on time, or `LONGEST_WAIT_MS` has gone by.
   */
  whenCalm(): Promise<void> {
    const clock = this.#clock;
    return new Promise((resolve) => {
      const start = clock.now();
      let settled = false;
      let previous: number | undefined;
      let onTime = 0;
      const quietSince = () => this.#lastInput + INPUT_QUIET_MS;
      const settle = () => {
        settled = true;
        resolve();
      };
      const frame = (time: number) => {
        if (settled) return;
        const quiet = clock.now() >= quietSince();
        const gap = previous === undefined ? Infinity : time - previous;
        onTime = quiet && gap <= this.#onTimeLimit() ? onTime + 1 : 0;
        if (previous !== undefined) this.#learn(gap);
        previous = time;
        if (onTime >= CALM_FRAMES) settle();
        else clock.requestFrame(frame);
      };
      // The longest wait counts from the later of the call and the end of the input's quiet time.
      const deadline = (): void => {
        if (settled) return;
        const due = Math.max(start, quietSince()) + LONGEST_WAIT_MS;
        const left = due - clock.now();
        if (left <= 0) settle();
        else clock.setTimeout(deadline, left);
      };
      clock.requestFrame(frame);
      clock.setTimeout(deadline, LONGEST_WAIT_MS);
    });
  }
}
