import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBitmap, recordSurfaces } from './fake-surfaces';
import { copySurface, drawBitmap } from './surface';

let surfaces: ReturnType<typeof recordSurfaces>;
beforeEach(() => {
  surfaces = recordSurfaces();
});
afterEach(() => vi.restoreAllMocks());

function surfaceShowing(page: string | null, width = 300, height = 400): HTMLCanvasElement {
  const surface = document.createElement('canvas');
  drawBitmap(surface, page === null ? null : fakeBitmap(page, width, height));
  return surface;
}

describe('drawBitmap', () => {
  it.each([
    { name: 'no bitmap', bitmap: () => null, size: [0, 0], shows: null },
    { name: 'a released bitmap', bitmap: () => released(), size: [0, 0], shows: null },
    { name: 'a page', bitmap: () => fakeBitmap('p7', 706, 1000), size: [706, 1000], shows: 'p7' },
  ])('$name sizes the surface $size', ({ bitmap, size, shows }) => {
    const surface = surfaceShowing('old');
    drawBitmap(surface, bitmap());
    expect([surface.width, surface.height]).toEqual(size);
    expect(surfaces.shows(surface)).toBe(shows);
  });

  function released() {
    const bitmap = fakeBitmap('gone');
    bitmap.close();
    return bitmap;
  }
});

describe('copySurface', () => {
  it('gives the target the size and the pixels of the source', () => {
    const source = surfaceShowing('p2', 706, 1000);
    const target = surfaceShowing('p9', 10, 10);
    copySurface(target, source);
    expect([target.width, target.height]).toEqual([706, 1000]);
    expect(surfaces.shows(target)).toBe('p2');
  });

  it('empties the target when the source is empty, drawing nothing', () => {
    const target = surfaceShowing('p9');
    const drawn = surfaces.drawings.length;
    copySurface(target, surfaceShowing(null));
    expect(surfaces.shows(target)).toBeNull();
    expect(surfaces.drawings.length).toBe(drawn);
  });
});
