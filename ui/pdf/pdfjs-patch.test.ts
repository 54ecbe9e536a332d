import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { patchPdfjsWorker, PDFJS_WORKER } from './pdfjs-patch';
import { zeroedBytes } from './zeroed-bytes';

describe('patchPdfjsWorker', () => {
  // Fails when an upgrade of PDF.js no longer allocates the chunked stream's array as the patch expects.
  it("replaces the installed PDF.js's whole-file allocation of a book read by ranges", () => {
    const source = readFileSync(`.${PDFJS_WORKER}`, 'utf8');
    const patched = patchPdfjsWorker(source, '/ui/pdf/zeroed-bytes.ts');
    expect(patched.startsWith('import { zeroedBytes } from "/ui/pdf/zeroed-bytes.ts";\n')).toBe(true);
    const chunkedStream = patched.slice(patched.indexOf('class ChunkedStream extends Stream'));
    expect(chunkedStream.slice(0, chunkedStream.indexOf('getMissingChunks'))).toContain('super(zeroedBytes(length), 0, length, null);');
    expect(patched).not.toContain('super(new Uint8Array(length), 0, length, null);');
  });

  it.each([
    ['missing', 'class ChunkedStream extends Stream { constructor(length) { super(new ArrayBuffer(length)); } }'],
    ['twice', 'super(new Uint8Array(length), 0, length, null);\nsuper(new Uint8Array(length), 0, length, null);'],
  ])('fails on a worker with the allocation %s', (_, source) => {
    expect(() => patchPdfjsWorker(source, '/zeroed-bytes.ts')).toThrow(/the patch needs updating/);
  });
});

describe('zeroedBytes', () => {
  it.each([0, 1, 65535, 65536, 65537, 3 << 20])('%i bytes, all zero, written and read back', (length) => {
    const bytes = zeroedBytes(length);
    expect(bytes.length).toBe(length);
    expect(bytes.every((byte) => byte === 0)).toBe(true);
    if (length > 0) {
      bytes[length - 1] = 7;
      expect(bytes[length - 1]).toBe(7);
      expect(bytes.subarray(length - 1)[0]).toBe(7);
    }
  });
});
