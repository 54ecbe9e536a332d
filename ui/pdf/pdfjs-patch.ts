// pdf/pdfjs-patch.ts — what the build changes in PDF.js's worker: the array a book read by ranges is
// kept in comes from pdf/zeroed-bytes.ts instead of `new Uint8Array(length)`, which writes zeros over
// the whole length of the file on every opening. The change is made on the worker's source as the UI
// is built (and served by the dev server). Should a new PDF.js no longer hold the statement replaced,
// exactly once, or move its worker elsewhere, the build fails instead of shipping an unpatched worker.
import type { Plugin } from 'vite';

/** The file patched, as its module id ends. */
export const PDFJS_WORKER = '/node_modules/pdfjs-dist/build/pdf.worker.mjs';
/** The allocation in `ChunkedStream`'s constructor. */
const ALLOCATION = 'super(new Uint8Array(length), 0, length, null);';
const PATCHED_ALLOCATION = 'super(zeroedBytes(length), 0, length, null);';

/** PDF.js's worker source with the chunked stream's array allocated by `zeroedBytes`. */
export function patchPdfjsWorker(source: string, zeroedBytesModule: string): string {
  const found = source.split(ALLOCATION).length - 1;
  if (found !== 1) throw new Error(`PDF.js's worker holds "${ALLOCATION}" ${found} times, not once: the patch needs updating`);
  const importLine = `import { zeroedBytes } from ${JSON.stringify(zeroedBytesModule)};\n`;
  return importLine + source.replace(ALLOCATION, PATCHED_ALLOCATION);
}

const isPdfjsWorker = (id: string) => id.split('?')[0].endsWith(PDFJS_WORKER);

/**
 * The Vite plugin that applies `patchPdfjsWorker` to PDF.js's worker. A bundle that holds any other
 * file of PDF.js's worker build, and not the patched one, fails.
 */
export function pdfjsPatch(zeroedBytesModule: string): Plugin {
  return {
    name: 'pdfjs-patch',
    enforce: 'pre',
    transform(code, id) {
      if (!isPdfjsWorker(id)) return null;
      return { code: patchPdfjsWorker(code, zeroedBytesModule), map: null };
    },
    buildEnd(error) {
      if (error) return;
      const ids = [...this.getModuleIds()];
      const otherWorker = ids.find((id) => id.includes('/pdfjs-dist/build/pdf.worker') && !isPdfjsWorker(id));
      if (otherWorker && !ids.some(isPdfjsWorker)) this.error(`${otherWorker} is bundled unpatched: the PDF.js patch needs updating`);
    },
  };
}
