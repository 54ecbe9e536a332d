// reader/stand-in.ts — what a side of the book shows from the moment a jump names its new pages until
// they are drawn: the page's thumbnail when one is at hand, otherwise blank paper of the page's shape.
// Nothing of the spread left behind may show under the new label meanwhile.
import { NO_PAGE } from './spread';

/** Pixel height of blank paper; the surface is scaled to the sheet, so a few pixels do. */
export const PAPER_HEIGHT = 64;
const PAPER_COLOUR = '#ffffff';

/** A page's kept thumbnail (owned by its cache: drawn, never closed), paper of a shape, or nothing. */
export type StandIn = { thumbnail: ImageBitmap } | { paperAspect: number } | null;

/** What stands in for `page` on its side; nothing for an empty side. */
export function standInFor(
  page: number,
  thumbnailOf: (page: number) => ImageBitmap | undefined,
  aspectOf: (page: number) => number,
): StandIn {
  if (page === NO_PAGE) return null;
  const thumbnail = thumbnailOf(page);
  if (thumbnail && thumbnail.width > 0) return { thumbnail };
  return { paperAspect: aspectOf(page) };
}

/** The surface's size in pixels for a stand-in; 0 × 0 for nothing. */
export function standInSize(standIn: StandIn): { width: number; height: number } {
  if (standIn === null) return { width: 0, height: 0 };
  if ('thumbnail' in standIn) return { width: standIn.thumbnail.width, height: standIn.thumbnail.height };
  return { width: Math.max(1, Math.round(PAPER_HEIGHT * standIn.paperAspect)), height: PAPER_HEIGHT };
}

/** Shows a stand-in on an opaque surface laid out as a page (styles.css `.page`). */
export function drawStandIn(surface: HTMLCanvasElement, standIn: StandIn): void {
  const { width, height } = standInSize(standIn);
  surface.width = width;
  surface.height = height;
  if (standIn === null) return;
  const context = surface.getContext('2d', { alpha: false });
  if (!context) return;
  if ('thumbnail' in standIn) {
    context.drawImage(standIn.thumbnail, 0, 0);
  } else {
    context.fillStyle = PAPER_COLOUR;
    context.fillRect(0, 0, width, height);
  }
}
