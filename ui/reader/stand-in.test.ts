import { describe, expect, it } from 'vitest';
import { PAPER_HEIGHT, standInFor, standInSize } from './stand-in';
import { NO_PAGE } from './spread';

const thumbnail = (width: number, height: number) => ({ width, height }) as ImageBitmap;

describe('standInFor', () => {
  const kept = new Map([[4, thumbnail(70, 100)], [5, thumbnail(0, 0)]]);
  const aspects = new Map([[6, 1.5]]);
  it.each([
    { name: 'an empty side shows nothing', page: NO_PAGE, size: { width: 0, height: 0 } },
    { name: 'a kept thumbnail shows at its own size', page: 4, size: { width: 70, height: 100 } },
    { name: 'a released thumbnail gives way to paper', page: 5, size: { width: 45, height: PAPER_HEIGHT } },
    { name: 'a page without a thumbnail shows paper of its shape', page: 6, size: { width: 96, height: PAPER_HEIGHT } },
  ])('$name', ({ page, size }) => {
    const standIn = standInFor(page, (p) => kept.get(p), (p) => aspects.get(p) ?? 0.7);
    expect(standInSize(standIn)).toEqual(size);
  });

  it('a vanishingly thin page still gets paper a pixel wide', () => {
    expect(standInSize({ paperAspect: 0.001 })).toEqual({ width: 1, height: PAPER_HEIGHT });
  });
});
