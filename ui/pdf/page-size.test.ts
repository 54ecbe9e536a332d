import { describe, expect, it } from 'vitest';
import { renderedSize } from './page-size';

describe('renderedSize', () => {
  // Page sizes in points, as PDF files give them; widths are the page's proportions rounded down.
  it.each([
    { name: 'A4', box: { width: 595.28, height: 841.89 }, height: 1000, width: 707 },
    { name: 'A4 in whole points', box: { width: 595, height: 842 }, height: 1000, width: 706 },
    { name: 'US Letter', box: { width: 612, height: 792 }, height: 1000, width: 772 },
    { name: 'US Letter at 2400', box: { width: 612, height: 792 }, height: 2400, width: 1854 },
    { name: 'A5', box: { width: 419.53, height: 595.28 }, height: 1000, width: 704 },
    { name: 'B5 (JIS)', box: { width: 515.91, height: 728.5 }, height: 1396, width: 988 },
    { name: 'a square page', box: { width: 841.89, height: 841.89 }, height: 1000, width: 1000 },
    { name: 'a landscape A4 page', box: { width: 841.89, height: 595.28 }, height: 1000, width: 1414 },
    { name: 'a scan of 1700 × 2400 px at 72 dpi', box: { width: 1700, height: 2400 }, height: 1080, width: 765 },
    { name: 'a cover of A4', box: { width: 595.28, height: 841.89 }, height: 420, width: 296 },
    { name: 'a cover of US Letter', box: { width: 612, height: 792 }, height: 420, width: 324 },
    { name: 'a page half a point wide', box: { width: 0.5, height: 842 }, height: 1000, width: 1 },
  ])('$name at $height px is exactly $height px high and $width px wide', ({ box, height, width }) => {
    const size = renderedSize(box, height);
    expect([size.width, size.height]).toEqual([width, height]);
    expect(size.scale).toBe(height / box.height);
  });

  it('gives A4 and Letter pages at every height from 400 to 4000 px that height and the exact width, rounded down', () => {
    // Sizes in hundredths of a point, so that the exact width is computed without floating point.
    const wrong: string[] = [];
    for (const [width100, height100] of [[59528, 84189], [61200, 79200], [59500, 84200], [84189, 59528]]) {
      for (let height = 400; height <= 4000; height += 1) {
        const size = renderedSize({ width: width100 / 100, height: height100 / 100 }, height);
        const exactWidth = Number((BigInt(width100) * BigInt(height)) / BigInt(height100));
        if (size.height !== height || size.width !== exactWidth) wrong.push(`${width100}×${height100} at ${height}: ${size.width}×${size.height}`);
      }
    }
    expect(wrong).toEqual([]);
  });
});
