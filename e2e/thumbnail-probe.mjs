// e2e/thumbnail-probe.mjs — puts the UI's thumbnail renderer into the running app's page, for tests and
// benchmarks of a renderer the app does not call by itself. The UI's own modules (pdf/pdfjs.ts,
// pdf/render-page.ts, bridge.ts) are bundled here and evaluated in the page, where they reach the host
// as the app does; they share the app's PDF.js worker script (found in the app's own bundle) and start
// the thumbnail worker from the bundle's own copy. The page then has `window.thumbnailProbe`:
//
//   open(path)                                opens the book with openPdf, as the reader does (anew,
//                                             closing the probe's earlier document of it)
//   imageLength(path, pageIndex)              the length of the page's sole JPEG, or null
//   draw(path, pageIndex, height, way)        a bitmap of the page by `way`: 'thumbnail' (renderThumbnail)
//                                             or 'pdfjs' (renderPageBitmap), drawn into `probe-canvas`;
//                                             gives {width, height, ms, drawnByPdfjs}
//   pixels()                                  the RGBA pixels of `probe-canvas`, as an array
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));

const ENTRY = `
import { fileInfo, readRange } from './ui/bridge';
import { closePdf, openPdf, readExactly, renderPageBitmap } from './ui/pdf/pdfjs';
import { PdfObjects } from './ui/pdf/pdf-objects';
import { findSoleImage } from './ui/pdf/sole-image';
import { pagePictures } from './ui/pdf/render-page';

const files = { fileInfo, readRange };
const renderThumbnail = pagePictures(files).thumbnail(async (book) => book);
const books = new Map();
const canvas = document.createElement('canvas');
canvas.id = 'probe-canvas';
// PDF.js draws a page into a canvas of its own: counting them tells which way a bitmap was made.
let pdfjsCanvases = 0;
const getContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (...args) {
  if (this !== canvas) pdfjsCanvases += 1;
  return getContext.apply(this, args);
};

window.thumbnailProbe = {
  async open(path) {
    if (books.has(path)) await closePdf(books.get(path));
    books.set(path, await openPdf(files, path));
    return books.get(path).pageCount;
  },
  async imageLength(path, pageIndex) {
    const read = (offset, length) => readExactly(files, path, offset, length);
    const objects = await PdfObjects.open(read, (await fileInfo(path)).size);
    const page = await (await books.get(path).pdf()).getPage(pageIndex + 1);
    const image = objects && (await findSoleImage(objects, { ref: page.ref, view: page.view, rotate: page.rotate }));
    return image?.jpeg.length ?? null;
  },
  async draw(path, pageIndex, height, way) {
    const book = books.get(path);
    const [started, canvasesBefore] = [performance.now(), pdfjsCanvases];
    const bitmap = await (way === 'thumbnail' ? renderThumbnail : renderPageBitmap)(book, pageIndex, height);
    const ms = performance.now() - started;
    const drawnByPdfjs = pdfjsCanvases > canvasesBefore;
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    bitmap.close();
    return { width: canvas.width, height: canvas.height, ms, drawnByPdfjs };
  },
  pixels() {
    return [...canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data];
  },
};
`;

/** `?worker&url` imports: the app's own PDF.js workers by their URLs in the page, ours from a blob. */
function workerUrls(appWorkers) {
  return {
    name: 'worker-urls',
    setup(builder) {
      builder.onResolve({ filter: /\?worker&url$/ }, ({ path, resolveDir }) => ({ path, namespace: 'worker-url', pluginData: resolveDir }));
      builder.onLoad({ filter: /.*/, namespace: 'worker-url' }, async ({ path, pluginData: resolveDir }) => {
        const name = path.replace(/\?worker&url$/, '');
        const appWorker = Object.entries(appWorkers).find(([prefix]) => name.endsWith(prefix));
        if (appWorker) return { contents: `export default ${JSON.stringify(appWorker[1])};`, loader: 'js' };
        const worker = await build({ entryPoints: [`${resolveDir}/${name}.ts`], bundle: true, format: 'esm', write: false, target: 'es2022' });
        const source = JSON.stringify(worker.outputFiles[0].text);
        return { contents: `export default URL.createObjectURL(new Blob([${source}], { type: 'text/javascript' }));`, loader: 'js' };
      });
    },
  };
}

/** In the page: the URLs of PDF.js's worker and renderer as the app's own bundle names them. */
async function findAppWorkers() {
  const script = document.querySelector('script[type="module"][src]');
  const text = await (await fetch(script.src)).text();
  const find = (pattern) => new URL(text.match(pattern)[0], location.href).href;
  return { 'pdf-worker': find(/\/assets\/pdf-worker-[\w-]+\.js/), 'pdf.renderer.mjs': find(/\/assets\/pdf\.renderer-[\w-]+\.js/) };
}

/** Installs `window.thumbnailProbe` in the app's page. */
export async function installThumbnailProbe(app) {
  const appWorkers = await app.execute(findAppWorkers);
  const bundle = await build({
    stdin: { contents: ENTRY, resolveDir: root, loader: 'ts' },
    bundle: true,
    format: 'iife',
    write: false,
    target: 'es2022',
    logLevel: 'warning',
    plugins: [workerUrls(appWorkers)],
  });
  await app.driver.execute(`${bundle.outputFiles[0].text}\nreturn true;`, []);
}
