// pdf/page-size.ts — the pixel size of a page rendered to a given height.

/** A page's size at scale 1, in points, as displayed (after its own rotation). */
export interface PageBox {
  width: number;
  height: number;
}

export interface RenderedSize {
  /** Pixels per point. */
  scale: number;
  width: number;
  height: number;
}

/**
 * A page rendered `height` pixels high is exactly that high, so that every page rendered for one
 * purpose matches; its width follows the page's own proportions, rounded down, at least 1 pixel.
 * `height ÷ box.height` scales 841.89 pt to 999.999… px in floating point: the height is therefore
 * taken as given, and the width computed so that such an error cannot drop a whole pixel.
 */
export function renderedSize(box: PageBox, height: number): RenderedSize {
  const exactWidth = (box.width * height) / box.height;
  // Far above the rounding error of a double at these sizes, far below a visible fraction of a pixel.
  const width = Math.floor(exactWidth + 1e-6);
  return { scale: height / box.height, width: Math.max(1, width), height };
}
