// The patch of PDF.js in patches/ (applied by `npm ci`): a page drawn by the installed worker does not
// wait for the field objects of the whole document. Fails when an upgrade of PDF.js drops the patch.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const worker = readFileSync('node_modules/pdfjs-dist/build/pdf.worker.mjs', 'utf8');

describe('the installed PDF.js worker', () => {
  it("collects no field objects before a page's annotations are drawn", () => {
    const start = worker.indexOf('get _parsedAnnotations()');
    const end = worker.indexOf('shadow(this, "_parsedAnnotations"', start);
    expect([start, end].every((at) => at >= 0)).toBe(true);
    const parsedAnnotations = worker.slice(start, end);
    expect(parsedAnnotations).toContain('ensureDoc("annotationGlobals")');
    expect(parsedAnnotations).not.toContain('ensureDoc("fieldObjects")');
  });
});
