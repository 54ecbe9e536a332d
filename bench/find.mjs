// bench/find.mjs — finding a word in a whole book in the real application.
//
//   node bench/find.mjs      (CHAEKPYEOLCHIM_BINARY picks the binary; needs mupdf-tools)
//
// Three books of the corpus: the 300-page text book, an OCR'd copy of the 400-page scan (every page
// given an invisible text layer of 40 Korean lines by `mutool run` here), and the scan itself, which
// has no text. Each is opened on its first spread and left to settle; then Ctrl+F and a word that
// stands on the last page only. Printed for each: the time from typing to the first match shown and
// to all matches counted (or, for the scan, to the word that it has no text) against `mutool draw
// -F txt` of the whole book in the same run; display frames while it searches against the idle
// ones; the range reads and bytes the search cost; memory of all processes after the search against
// before it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { corpusBook } from '../e2e/corpus.js';
import { RunningApp } from '../e2e/harness.js';
import { findHost, mib, sampleMemory } from './app-processes.mjs';
import { countHostReads, frameIntervals, median, percentile, until, waitForReaderAtRest, watchFrames } from './common.mjs';

const IDLE_MS = 2000;
const MiB = 1024 * 1024;
const CTRL = '\uE009';

/**
 * A `mutool run` script: IN OUT WORD. Every page gets an invisible text layer (text render mode 3,
 * as OCR tools write it) of Korean lines in a font whose codes are Unicode (ToUnicode); the last
 * page also WORD.
 */
const OCR_LAYER_SCRIPT = String.raw`
var input = scriptArgs[0], output = scriptArgs[1], word = scriptArgs[2];
var doc = new PDFDocument(input);
function hex(text) {
  var out = '';
  for (var i = 0; i < text.length; i++) { var h = text.charCodeAt(i).toString(16); while (h.length < 4) h = '0' + h; out += h; }
  return '<' + out + '>';
}
var ranges = [];
for (var hi = 0; hi < 256; hi++) { var b = (hi < 16 ? '0' : '') + hi.toString(16); ranges.push('<' + b + '00> <' + b + 'ff> <' + b + '00>'); }
var cmap = '/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> <ffff> endcodespacerange\n';
for (var i = 0; i < 256; i += 100) { var part = ranges.slice(i, i + 100); cmap += part.length + ' beginbfrange\n' + part.join('\n') + '\nendbfrange\n'; }
cmap += 'endcmap CMapName currentdict /CMap defineresource pop end end';
var descriptor = doc.addObject({ Type: 'FontDescriptor', FontName: 'OCRText', Flags: 4, FontBBox: [0, -200, 1000, 800], ItalicAngle: 0, Ascent: 800, Descent: -200, CapHeight: 700, StemV: 80 });
var cid = doc.addObject({ Type: 'Font', Subtype: 'CIDFontType2', BaseFont: 'OCRText', CIDSystemInfo: { Registry: '(Adobe)', Ordering: '(Identity)', Supplement: 0 }, FontDescriptor: descriptor, DW: 1000 });
var font = doc.addObject({ Type: 'Font', Subtype: 'Type0', BaseFont: 'OCRText', Encoding: 'Identity-H', DescendantFonts: [cid], ToUnicode: doc.addStream(cmap, {}) });
var lines = ['역사의 흐름을 따라 읽는 한국사 고급 스캔본', '조선 후기의 사회와 경제는 크게 바뀌었다', '이 쪽은 광학 문자 인식으로 얻은 글자를 담는다'];
var count = doc.countPages();
for (var p = 0; p < count; p++) {
  var page = doc.findPage(p);
  var height = page.MediaBox[3] - page.MediaBox[1];
  var text = 'BT 3 Tr /OCR 12 Tf ';
  for (var l = 0; l < 40; l++) text += '1 0 0 1 40 ' + (height - 60 - l * 16) + ' Tm ' + hex(lines[l % lines.length] + ' ' + (p + 1)) + ' Tj ';
  if (p === count - 1) text += '1 0 0 1 40 30 Tm ' + hex(word) + ' Tj ';
  var contents = doc.newArray();
  if (page.Contents.isArray()) { for (var k = 0; k < page.Contents.length; k++) contents.push(page.Contents[k]); } else contents.push(page.Contents);
  contents.push(doc.addStream(text + 'ET', {}));
  page.Contents = contents;
  if (!page.Resources.Font) page.Resources.Font = doc.newDictionary();
  page.Resources.Font.OCR = font;
}
doc.save(output);
`;

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
  return result.stdout;
}

/** Median wall time of three runs of `mutool draw -F txt` over the whole book. */
function mutoolTextMs(path) {
  const runs = [];
  for (let time = 0; time < 3; time += 1) {
    const started = process.hrtime.bigint();
    run('mutool', ['draw', '-q', '-F', 'txt', '-o', '/dev/null', path]);
    runs.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(runs);
}

/** In the page: when the field was last typed into, when the current match was first marked, when the search ended. */
function watchFind() {
  const watch = { typedAt: null, markedAt: null, doneAt: null };
  window.findWatch = watch;
  const field = document.querySelector('[data-find-field]');
  field.addEventListener('input', () => (watch.typedAt = performance.now()));
  new MutationObserver(() => {
    if (watch.markedAt === null && document.querySelector('.find-mark.is-current')) watch.markedAt = performance.now();
  }).observe(document.querySelector('[data-sheet]'), { subtree: true, childList: true });
  const panel = document.querySelector('[data-find-panel]');
  const status = document.querySelector('[data-find-status]');
  new MutationObserver(() => {
    if (watch.typedAt !== null && watch.doneAt === null && panel.getAttribute('aria-busy') === 'false' && status.textContent !== '') {
      watch.doneAt = performance.now();
      watch.status = status.textContent;
    }
  }).observe(panel, { subtree: true, childList: true, attributes: true, characterData: true });
}

async function measure(name, path, word) {
  const textMs = mutoolTextMs(path);
  const app = new RunningApp({ args: [path] });
  try {
    await app.start();
    const host = findHost();
    await waitForReaderAtRest(app);
    const before = await sampleMemory(host, 'before the search');
    await app.execute(watchFrames);
    await app.execute(countHostReads);
    await app.execute(watchFind);
    const idle = await app.execute(async (ms) => {
      const start = performance.now();
      await new Promise((resolve) => setTimeout(resolve, ms));
      return { start, end: performance.now() };
    }, IDLE_MS);
    await app.driver.perform([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: CTRL }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: CTRL }] }]);
    await app.waitFor(() => document.activeElement?.matches('[data-find-field]'));
    await app.execute(() => (window.hostReads.counting = true));
    await app.driver.sendKeys(await app.driver.find('[data-find-field]'), word);
    const watch = await until('the search to end', () => app.execute(() => window.findWatch.doneAt !== null && window.findWatch), 600000, 100);
    const { frames } = await app.execute(() => window.frameWatch);
    const { reads, bytes } = await app.execute(() => window.hostReads);
    const after = await sampleMemory(host, 'after the search');
    const p95 = (start, end) => percentile(frameIntervals(frames, start, end, []), 95)?.toFixed(1) ?? '— (no frame in between)';
    const size = statSync(path).size;
    console.log(`${name}: ${(size / MiB).toFixed(1)} MiB, "${word}" → ${watch.status}`);
    console.log(`  mutool draw -F txt of the whole book: ${textMs.toFixed(0)} ms`);
    if (watch.markedAt !== null) {
      const first = watch.markedAt - watch.typedAt;
      console.log(`  typing → first match shown: ${first.toFixed(0)} ms (${(first / textMs).toFixed(2)}× mutool)`);
    }
    const all = watch.doneAt - watch.typedAt;
    console.log(`  typing → all matches counted: ${all.toFixed(0)} ms (${(all / textMs).toFixed(2)}× mutool)`);
    console.log(`  frames p95 while searching: ${p95(watch.typedAt, watch.doneAt)} ms (idle ${p95(idle.start, idle.end)} ms)`);
    console.log(`  read from the host for the search: ${reads} range reads, ${(bytes / MiB).toFixed(2)} MiB (${((bytes / size) * 100).toFixed(1)} % of the book)`);
    console.log(`  memory after ÷ before: total RSS ${(after['total.rss'] / before['total.rss']).toFixed(3)}, PSS ${(after['total.pss'] / before['total.pss']).toFixed(3)} (${mib(before['total.rss'])} → ${mib(after['total.rss'])} MiB RSS)`);
  } finally {
    await app.close();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'find-bench-'));
try {
  const scan = corpusBook('scanned-book.pdf');
  const script = join(folder, 'ocr-layer.js');
  writeFileSync(script, OCR_LAYER_SCRIPT);
  const ocrScan = join(folder, 'ocr-scan.pdf');
  run('mutool', ['run', script, scan, ocrScan, '물결무늬']);
  console.log(`load: ${run('uptime', []).trim()}`);
  await measure('text book, 300 pages', corpusBook('text-book.pdf'), '300쪽');
  await measure("OCR'd scan, 400 pages", ocrScan, '물결무늬');
  await measure('scan without text, 400 pages', scan, '물결무늬');
} finally {
  rmSync(folder, { recursive: true, force: true });
}
