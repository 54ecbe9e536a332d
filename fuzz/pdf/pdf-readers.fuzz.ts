// Fuzz targets for the page's own readers of PDF structure, run by fuzz/pdf/run.ts (bench/fuzz.sh): each
// exported function takes one input as the bytes of a book (or of a JPEG, or an outline's shape).
// A target fails, and the input is a finding, when a reader throws where it should refuse (null),
// asks for bytes outside the file or far more than it holds, or spends more than 100 ms of CPU.
import { jpegFrame, isWithinDecodeBound, withoutIccProfile } from '../../ui/pdf/image-decoder';
import { fakeOutlinePdf, type FakeNode } from '../../ui/pdf/fake-outline';
import { readContents } from '../../ui/pdf/outline';
import { buildPageTreeTail } from '../../ui/pdf/page-tree-tail';
import { readPage } from '../../ui/pdf/page-tree';
import { PdfObjects } from '../../ui/pdf/pdf-objects';
import { headAndEnd, withEarlyReads } from '../../ui/pdf/read-bytes';
import { openScan } from '../../ui/pdf/scan-opening';
import { findSoleImage } from '../../ui/pdf/sole-image';
import { entryAt } from '../../ui/reader/contents';

/** CPU time one input may take. */
const MAX_CPU_MS = 100;
/** Bytes the readers may ask for in all, beyond the file's own size times this. */
const READ_FACTOR = 16;
const READ_ALLOWANCE = 2 << 20;

/** Runs `work` on one input, failing when it takes more CPU time than MAX_CPU_MS. */
async function bounded(work: () => Promise<unknown> | unknown): Promise<void> {
  const start = process.cpuUsage();
  await work();
  const { user, system } = process.cpuUsage(start);
  const ms = (user + system) / 1000;
  if (ms > MAX_CPU_MS) throw new Error(`input took ${ms.toFixed(1)} ms of CPU`);
}

/** A host over `bytes` that fails on a read outside the file and on reads beyond the bound. */
function hostOver(bytes: Uint8Array) {
  let left = bytes.length * READ_FACTOR + READ_ALLOWANCE;
  return async (offset: number, length: number): Promise<Uint8Array> => {
    if (!Number.isSafeInteger(offset) || !Number.isSafeInteger(length) || offset < 0 || length < 0 || offset + length > bytes.length) {
      throw new Error(`read outside the file: ${offset}+${length} of ${bytes.length}`);
    }
    left -= length;
    if (left < 0) throw new Error(`reads beyond ${READ_FACTOR} times the file`);
    return bytes.slice(offset, offset + length);
  };
}

/** The cross-reference and object parser: the table, the catalog and the first objects. */
export function xref(data: Buffer): Promise<void> {
  return bounded(async () => {
    const objects = await PdfObjects.open(hostOver(data), data.length);
    for (let num = 1; objects && num < 16; num++) await objects.get({ num, gen: 0 });
  });
}

/** The page-tree tail, with the head and range size PDF.js would be given for such a file. */
export function pageTreeTail(data: Buffer): Promise<void> {
  return bounded(() => buildPageTreeTail({ size: data.length, head: data.subarray(0, Math.min(data.length, 4096)), read: hostOver(data), rangeChunkSize: 1024 }));
}

/**
 * A book opened as a scan, as a cover and the reader open one (the table read without the look at every
 * page object, the start of the file at hand), then pages by number as the reader asks for them.
 */
export function scanOpening(data: Buffer): Promise<void> {
  return bounded(async () => {
    const read = hostOver(data);
    const scan = await openScan(withEarlyReads(read, headAndEnd(data.length, 4096)), data.length);
    const objects = scan?.objects ?? (await PdfObjects.open(read, data.length, { checkEveryPage: false }));
    for (const pageIndex of [0, 1, 2, 7, 40]) if (objects) await readPage(objects, pageIndex);
  });
}

/** The sole-JPEG test of the first objects as pages of a letter-sized view. */
export function soleImage(data: Buffer): Promise<void> {
  return bounded(async () => {
    const objects = await PdfObjects.open(hostOver(data), data.length);
    for (let num = 1; objects && num < 16; num++) {
      await findSoleImage(objects, { ref: { num, gen: 0 }, view: [0, 0, 612, 792], rotate: (num % 4) * 90 });
    }
  });
}

/** The JPEG frame reader and the profile stripper. */
export function jpeg(data: Buffer): Promise<void> {
  return bounded(() => {
    const frame = jpegFrame(data);
    if (frame) isWithinDecodeBound(frame);
    withoutIccProfile(data);
  });
}

/**
 * Outline resolution: the bytes describe an outline as PDF.js hands it over, two a node: the first
 * says whether the node goes one level down, stays or climbs, the second what its destination is.
 */
export function outline(data: Buffer): Promise<void> {
  const root: FakeNode[] = [];
  const path: FakeNode[][] = [root];
  for (let i = 0; i + 1 < data.length; i += 2) {
    const [move, dest] = [data[i] % 4, data[i + 1]];
    if (move === 2 && path.length > 1) path.pop();
    const node: FakeNode = { title: String.fromCharCode(dest), dest: DESTINATIONS[dest % DESTINATIONS.length](dest), items: [] };
    path.at(-1)!.push(node);
    if (move === 1) path.push(node.items);
  }
  return bounded(async () => {
    const contents = await readContents(fakeOutlinePdf(root, { named: [{ num: 103, gen: 0 }] }));
    entryAt(contents, data.length % 20);
  });
}

const DESTINATIONS: Array<(byte: number) => FakeNode['dest']> = [
  (byte) => [{ num: 100 + (byte % 24), gen: 0 }, { name: 'Fit' }],
  (byte) => [byte % 24],
  () => 'named',
  () => 'missing',
  () => null,
  () => [],
  (byte) => [{ num: 999, gen: byte }],
];
