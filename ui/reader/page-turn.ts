// reader/page-turn.ts — the animated turn of a leaf in two-page mode. The page on the side being
// left folds towards the spine and darkens, then comes down on the other side showing its back, the
// next page. One element moves: the flipper, scaled horizontally about the spine, with a shade.
// A book read from right to left turns the mirror image: forward lifts the left page.
import { requireElement } from '../dom';
import { copySurface, drawBitmap } from './surface';

/** Eased progress at which the leaf stands edge-on and turns its back to the reader. */
const FLIP_PROGRESS = 0.5;
/** Opacity of the shade when the leaf stands edge-on. */
const MAX_SHADE = 0.35;

export type Side = 'left' | 'right';

/** One turn, handed over once both pages of the new spread are rendered. */
export interface Turn {
  /** +1 forward, −1 back. */
  direction: number;
  /** The book is read from right to left: the turn is mirrored. */
  rightToLeft: boolean;
  seconds: number;
  /** The reader's navigation token when the run of turns began; a change means the turn is abandoned. */
  navToken: number;
  /** The page the leaf carries to the other side: the new left page going forward, the new right going back. */
  landing: ImageBitmap | null;
  /** The other page of the new spread, uncovered as the leaf lifts. */
  under: ImageBitmap | null;
  /** Width ÷ height of the lifting page and of the landing page: the leaf has each one's shape in turn. */
  frontAspect: number;
  backAspect: number;
}

/** Where the leaf is at one moment of a turn and how it looks. */
export interface LeafPose {
  side: Side;
  face: 'front' | 'back';
  /** Horizontal scale about the spine: 1 flat on its side, 0 edge-on. */
  scale: number;
  shadeOpacity: number;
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

/** The side the leaf lifts from: the right going forward in a book read left to right; mirrored otherwise. */
export function turningSide(direction: number, rightToLeft: boolean): Side {
  return direction > 0 !== rightToLeft ? 'right' : 'left';
}

/**
 * The leaf at eased progress 0 … 1 of a turn from `from`: its front narrows towards the spine and
 * darkens, stands edge-on half way, then its back widens over the other side and brightens.
 */
export function leafPose(eased: number, from: Side): LeafPose {
  const flipped = eased >= FLIP_PROGRESS;
  const scale = Math.abs(Math.cos(Math.PI * eased));
  return {
    side: flipped === (from === 'right') ? 'left' : 'right',
    face: flipped ? 'back' : 'front',
    scale,
    shadeOpacity: (1 - scale) * MAX_SHADE,
  };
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
  async present(turn: Turn): Promise<void> {
    const { seconds, landing, under } = turn;
    const from = turningSide(turn.direction, turn.rightToLeft);
    const [turningSurface, landingSide] =
      from === 'right' ? [this.#rightPage, this.#leftPage] : [this.#leftPage, this.#rightPage];
    copySurface(this.#front, turningSurface);
    drawBitmap(this.#back, landing);
    drawBitmap(turningSurface, under);
    if (seconds > 0 && !this.#prefersReducedMotion()) {
      const landed = await this.#animate(turn, from, seconds * 1000);
      if (!landed) return;
    }
    copySurface(landingSide, this.#back);
    this.#flipper.hidden = true;
    // The faces are filled afresh by the next turn.
    drawBitmap(this.#front, null);
    drawBitmap(this.#back, null);
  }

  /** Runs the leaf from the turning side to the landing side; false when interrupted. */
  async #animate({ navToken, frontAspect, backAspect }: Turn, from: Side, durationMs: number): Promise<boolean> {
    const start = this.#clock.now();
    let placed: LeafPose['face'] | null = null;
    // The first step runs before any frame is drawn, so no scale left over from an interrupted turn shows.
    for (;;) {
      const progress = Math.min(1, (this.#clock.now() - start) / durationMs);
      const pose = leafPose(easeTurn(progress), from);
      if (pose.face !== placed) {
        this.#place(pose, pose.face === 'front' ? frontAspect : backAspect);
        this.#flipper.hidden = false;
        placed = pose.face;
      }
      this.#flipper.style.transform = `scaleX(${pose.scale})`;
      this.#shade.style.opacity = String(pose.shadeOpacity);
      if (progress >= 1) return true;
      await this.#clock.nextFrame();
      if (this.#navToken() !== navToken) return false;
    }
  }

  /**
   * Puts the leaf against the spine on one side, shaped as the page its face shows (its transform
   * origin follows at the spine edge).
   */
  #place({ side, face }: LeafPose, aspect: number): void {
    this.#flipper.classList.toggle('is-right', side === 'right');
    this.#flipper.style.aspectRatio = String(aspect);
    this.#front.hidden = face !== 'front';
    this.#back.hidden = face !== 'back';
  }
}
