import { describe, expect, it } from 'vitest';
import { PageShapes } from './page-shapes';

describe('PageShapes', () => {
  it.each([
    ['a measured page has its own shape', { width: 612, height: 792 }, 612 / 792],
    ['a page without height keeps the first page shape', { width: 612, height: 0 }, 0.7],
    ['a page without width keeps the first page shape', { width: 0, height: 792 }, 0.7],
    ['a page of no size keeps the first page shape', { width: 0, height: 0 }, 0.7],
  ])('%s', (_name, box, aspect) => {
    const shapes = new PageShapes(0.7);
    shapes.measure(3, box);
    expect([shapes.aspectOf(3), shapes.aspectOf(2), shapes.aspectOf(-1)]).toEqual([aspect, 0.7, 0.7]);
  });

  it('a page measured again takes its latest shape', () => {
    const shapes = new PageShapes(0.7);
    shapes.measure(1, { width: 842, height: 595 });
    shapes.measure(1, { width: 595, height: 842 });
    expect(shapes.aspectOf(1)).toBe(595 / 842);
  });
});
