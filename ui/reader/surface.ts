// reader/surface.ts — drawing on the reader's opaque page surfaces (the pages and the turning leaf).

/**
 * Shows a bitmap on an opaque surface, which keeps its own copy of the pixels. No bitmap, or one
 * already released (zero width), leaves the surface empty at 0 × 0.
 */
export function drawBitmap(surface: HTMLCanvasElement, bitmap: ImageBitmap | null): void {
  if (!bitmap || bitmap.width === 0) {
    surface.width = 0;
    surface.height = 0;
    return;
  }
  surface.width = bitmap.width;
  surface.height = bitmap.height;
  surface.getContext('2d', { alpha: false })?.drawImage(bitmap, 0, 0);
}

/** Makes `target` show what `source` shows: the same size and, unless it is empty, the same pixels. */
export function copySurface(target: HTMLCanvasElement, source: HTMLCanvasElement): void {
  target.width = source.width;
  target.height = source.height;
  if (source.width === 0 || source.height === 0) return;
  target.getContext('2d', { alpha: false })?.drawImage(source, 0, 0);
}
