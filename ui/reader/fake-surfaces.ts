// Test support for the reader's drawing: page bitmaps that say which page they are and record their
// release, and drawing surfaces that remember which page they show and every drawing made on them.
import { vi } from 'vitest';

export interface FakeBitmap extends ImageBitmap {
  readonly page: string;
  readonly released: boolean;
}

/** A bitmap of the named page; `close()` releases it to zero width, as a real one. */
export function fakeBitmap(page: string, width = 700, height = 1000): FakeBitmap {
  const bitmap = {
    page,
    released: false,
    width,
    height,
    close() {
      Object.assign(bitmap, { released: true, width: 0, height: 0 });
    },
  };
  return bitmap as unknown as FakeBitmap;
}

/**
 * Makes every canvas's 2D context a recorder. `shows` tells which page a surface shows (null when
 * it is empty, 'blank' when sized but never drawn); `drawings` lists "target ← page" in order.
 */
export function recordSurfaces() {
  const content = new WeakMap<HTMLCanvasElement, string>();
  const drawings: string[] = [];
  const shows = (surface: HTMLCanvasElement): string | null =>
    surface.width === 0 || surface.height === 0 ? null : (content.get(surface) ?? 'blank');
  const nameOf = (surface: HTMLCanvasElement) =>
    surface.dataset.page ?? (surface.hasAttribute('data-flipper-front') ? 'front' : 'back');
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const surface = this;
    return {
      drawImage(source: HTMLCanvasElement | FakeBitmap) {
        const page = source instanceof HTMLCanvasElement ? shows(source) : source.page;
        content.set(surface, page ?? 'blank');
        drawings.push(`${nameOf(surface)} ← ${page}`);
      },
    } as unknown as CanvasRenderingContext2D;
  });
  return { shows, drawings };
}
