// reader/page-turn.ts — the animated turn of a leaf in two-page mode. The page on the side being
// left folds towards the spine and darkens, then comes down on the other side showing its back, the
// next page. One element moves: the flipper, scaled horizontally about the spine, with a shade.
import { requireElement } from '../dom';
import { copySurface, drawBitmap } from './surface';

/** Eased progress at which the leaf stands edge-on and turns its back to the reader. */
const FLIP_PROGRESS = 0.5;
/** Opacity of the shade when the leaf stands edge-on. */
const MAX_SHADE = 0.35;

/** One turn, handed over once both pages of the new spread are rendered. */
export interface Turn {
  /** +1 forward, −1 back. */
  direction: number;
  seconds: number;
  /** The reader's navigation token when the run of turns began; a change means the turn is abandoned. */
  navToken: number;
  /** The page the leaf carries to the other side: the new left page going forward, the new right going back. */
  landing: ImageBitmap | null;
  /** The other page of the new spread, uncovered as the leaf lifts. */
  under: ImageBitmap | null;
}

/** Display frames and the monotonic clock they are timed on. */
export interface FrameClock {
  /** Milliseconds on a monotonic clock. */
  now(): number;
  /** Resolves when the next display frame is about to be drawn. */
  nextFrame(): Promise<unknown>;
}

export const DISPLAY_FRAMES: FrameClock = {
  now: () => performance.now(),
  nextFrame: () => new Promise((resolve) => requestAnimationFrame(resolve)),
};

function systemPrefersReducedMotion(): boolean {
  return matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Smoothstep easing of linear progress 0 … 1: slow start, slow landing, half way at half time. */
export function easeTurn(progress: number): number {
  return progress * progress * (3 - 2 * progress);
}

export interface PageTurnOptions {
  /** The sheet holding the two page surfaces and the flipper. */
  sheet: HTMLElement;
  /** The reader's current navigation token. */
  navToken: () => number;
  clock?: FrameClock;
  prefersReducedMotion?: () => boolean;
}

export class PageTurn {
  readonly #leftPage: HTMLCanvasElement;
  readonly #rightPage: HTMLCanvasElement;
  readonly #flipper: HTMLElement;
  readonly #front: HTMLCanvasElement;
  readonly #back: HTMLCanvasElement;
  readonly #shade: HTMLElement;
  readonly #navToken: () => number;
  readonly #clock: FrameClock;
  readonly #prefersReducedMotion: () => boolean;

  constructor({
    sheet,
    navToken,
    clock = DISPLAY_FRAMES,
    prefersReducedMotion = systemPrefersReducedMotion,
  }: PageTurnOptions) {
    this.#leftPage = requireElement(sheet, '[data-page="left"]', 'canvas');
    this.#rightPage = requireElement(sheet, '[data-page="right"]', 'canvas');
    this.#flipper = requireElement(sheet, '[data-flipper]');
    this.#front = requireElement(sheet, '[data-flipper-front]', 'canvas');
    this.#back = requireElement(sheet, '[data-flipper-back]', 'canvas');
    this.#shade = requireElement(sheet, '[data-flipper-shade]');
    this.#navToken = navToken;
    this.#clock = clock;
    this.#prefersReducedMotion = prefersReducedMotion;
  }

  /**
   * Lays the new spread on the page surfaces, turning the leaf unless the system asks for reduced
   * motion. Resolves when the leaf has landed, or at the first frame after the navigation token
   * moved on: then nothing is touched, since whoever moved it hid the flipper and draws its own spread.
   */
  async present({ direction, seconds, navToken, landing, under }: Turn): Promise<void> {
    const forward = direction > 0;
    const turningSide = forward ? this.#rightPage : this.#leftPage;
    const landingSide = forward ? this.#leftPage : this.#rightPage;
    copySurface(this.#front, turningSide);
    drawBitmap(this.#back, landing);
    drawBitmap(turningSide, under);
    if (seconds > 0 && !this.#prefersReducedMotion()) {
      const landed = await this.#animate(forward, seconds * 1000, navToken);
      if (!landed) return;
    }
    copySurface(landingSide, this.#back);
    this.#flipper.hidden = true;
    // The faces are filled afresh by the next turn.
    drawBitmap(this.#front, null);
    drawBitmap(this.#back, null);
  }

  /** Runs the leaf from the turning side to the landing side; false when interrupted. */
  async #animate(forward: boolean, durationMs: number, navToken: number): Promise<boolean> {
    this.#place(forward, 'front');
    this.#flipper.hidden = false;
    const start = this.#clock.now();
    let flipped = false;
    // The first step runs before any frame is drawn, so no scale left over from an interrupted turn shows.
    for (;;) {
      const progress = Math.min(1, (this.#clock.now() - start) / durationMs);
      const eased = easeTurn(progress);
      if (!flipped && eased >= FLIP_PROGRESS) {
        this.#place(!forward, 'back');
        flipped = true;
      }
      const scale = Math.abs(Math.cos(Math.PI * eased));
      this.#flipper.style.transform = `scaleX(${scale})`;
      this.#shade.style.opacity = String((1 - scale) * MAX_SHADE);
      if (progress >= 1) return true;
      await this.#clock.nextFrame();
      if (this.#navToken() !== navToken) return false;
    }
  }

  /** Puts the leaf over one half of the sheet (its transform origin follows at the spine edge). */
  #place(onRight: boolean, face: 'front' | 'back'): void {
    this.#flipper.classList.toggle('is-right', onRight);
    this.#front.hidden = face !== 'front';
    this.#back.hidden = face !== 'back';
  }
}
