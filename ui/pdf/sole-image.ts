// pdf/sole-image.ts — whether a page is nothing but one JPEG laid over the whole page, as a scan is,
// and where that JPEG's bytes lie. Such a page looks exactly like its image scaled to the page, so a
// small picture of it can be made from the image alone (turned as the page is). Anything else about
// the page (more drawing, annotations, a mask, colours PDF.js converts itself) makes it not such a page.
import type { PdfObjects, StreamSpan } from './pdf-objects';
import { isName, isRef, latin1Bytes, parseContentOperations, type ContentOperation, type PdfRef, type PdfValue } from './pdf-syntax';

/** What PDF.js says of a page: its object, its visible box in user space, its rotation (0, 90, 180, 270). */
export interface PageFacts {
  ref: PdfRef | null;
  /** [x0, y0, x1, y1] */
  view: number[];
  rotate: number;
}

export interface SoleImage {
  jpeg: StreamSpan;
  /** Colour components the JPEG must have for its colour space: 1 for grey, 3 for RGB. */
  components: 1 | 3;
}

/** How far, in points, the image's edges may lie from the page's and still count as covering it. */
const EDGE_TOLERANCE = 1;
/** Largest content stream looked at, stored or inflated: a page that only places an image needs a few dozen bytes. */
const MAX_CONTENT = 4096;

type Matrix = [number, number, number, number, number, number];
const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

/** m × n, as PDF composes a `cm` (m) with the current matrix (n). */
function multiply([a, b, c, d, e, f]: Matrix, [a2, b2, c2, d2, e2, f2]: Matrix): Matrix {
  return [a * a2 + b * c2, a * b2 + b * d2, c * a2 + d * c2, c * b2 + d * d2, e * a2 + f * c2 + e2, e * b2 + f * d2 + f2];
}

/**
 * The name of the one XObject a content stream draws, if it draws nothing else and draws it upright
 * over exactly the page's `view`; otherwise null. Only q, Q, cm and one Do are allowed.
 */
export function imageOverPage(operations: ContentOperation[], view: number[]): string | null {
  let matrix = IDENTITY;
  const saved: Matrix[] = [];
  let drawn: { name: string; matrix: Matrix } | null = null;
  for (const { operator, operands } of operations) {
    if (operator === 'q' && operands.length === 0) saved.push(matrix);
    else if (operator === 'Q' && operands.length === 0 && saved.length > 0) matrix = saved.pop()!;
    else if (operator === 'cm' && operands.length === 6 && operands.every((n) => typeof n === 'number')) {
      matrix = multiply(operands as Matrix, matrix);
    } else if (operator === 'Do' && drawn === null && operands.length === 1 && isNameValue(operands[0])) {
      drawn = { name: operands[0].name, matrix };
    } else return null;
  }
  if (drawn === null) return null;
  // The image's unit square, upright (no rotation, no mirror), onto the page's box.
  const [a, b, c, d, e, f] = drawn.matrix;
  const [x0, y0, x1, y1] = view;
  const edges = [e - x0, f - y0, e + a - x1, f + d - y1];
  const upright = b === 0 && c === 0 && a > 0 && d > 0;
  return upright && edges.every((edge) => Math.abs(edge) <= EDGE_TOLERANCE) ? drawn.name : null;
}

const isNameValue = (value: PdfValue): value is { name: string } => typeof value === 'object' && value !== null && 'name' in value;

/** Members an image dictionary may have and still be drawn as its samples are stored. */
const PLAIN_IMAGE_KEYS = new Set([
  'Type',
  'Subtype',
  'Width',
  'Height',
  'ColorSpace',
  'BitsPerComponent',
  'Filter',
  'Length',
  'Interpolate',
  'Intent',
  'Name',
  'Metadata',
  'StructParent',
]);

/**
 * For an image dictionary that is a JPEG in DeviceRGB or DeviceGray, 8 bits, no masks, no /Decode,
 * no decode parameters: the number of colour components its JPEG must have. Otherwise null.
 */
export function plainJpegComponents(image: Map<string, PdfValue>): 1 | 3 | null {
  if (![...image.keys()].every((key) => PLAIN_IMAGE_KEYS.has(key))) return null;
  const filter = image.get('Filter');
  const isJpeg = isName(filter, 'DCTDecode') || (Array.isArray(filter) && filter.length === 1 && isName(filter[0], 'DCTDecode'));
  if (!isJpeg || !isName(image.get('Subtype'), 'Image') || image.get('BitsPerComponent') !== 8) return null;
  const colorSpace = image.get('ColorSpace');
  return isName(colorSpace, 'DeviceRGB') ? 3 : isName(colorSpace, 'DeviceGray') ? 1 : null;
}

const JPEG_FILTER = latin1Bytes('/DCTDecode');

/**
 * Whether a whole book's bytes name the JPEG filter anywhere. One that does not has no page that is
 * one JPEG (an image dictionary packed into an object stream is not read here either): a look that
 * costs a text book a fraction of a millisecond before anything is parsed.
 */
export function namesJpegFilter(bytes: Uint8Array): boolean {
  for (let at = bytes.indexOf(JPEG_FILTER[0]); at >= 0; at = bytes.indexOf(JPEG_FILTER[0], at + 1)) {
    if (JPEG_FILTER.every((byte, i) => bytes[at + i] === byte)) return true;
  }
  return false;
}

/**
 * The page's sole image, when the page is one JPEG over the whole page and nothing else; null
 * otherwise. Reads the page's dictionary, its content stream and the image's dictionary.
 */
export async function findSoleImage(objects: PdfObjects, page: PageFacts): Promise<SoleImage | null> {
  if (page.ref === null || page.rotate % 90 !== 0) return null;
  const pageObject = await objects.get(page.ref);
  const dictionary = pageObject?.value;
  if (!(dictionary instanceof Map) || !isName(dictionary.get('Type'), 'Page')) return null;
  const annotations = await objects.resolve(dictionary.get('Annots'));
  if (annotations !== null && !(Array.isArray(annotations) && annotations.length === 0)) return null;

  const operations = await readOperations(objects, dictionary.get('Contents'));
  const name = operations && imageOverPage(operations, page.view);
  if (name === null) return null;

  const resources = await objects.resolve(dictionary.get('Resources'));
  const xobjects = resources instanceof Map ? await objects.resolve(resources.get('XObject')) : null;
  const imageRef = xobjects instanceof Map ? xobjects.get(name) : undefined;
  const image = isRef(imageRef) ? await objects.get(imageRef) : null;
  if (!image?.stream || !(image.value instanceof Map)) return null;
  const components = plainJpegComponents(image.value);
  return components && { jpeg: image.stream, components };
}

/**
 * The operations of a page's contents when they are one small stream (or an array of one), stored
 * plain or deflated; null for anything else.
 */
async function readOperations(objects: PdfObjects, contents: PdfValue | undefined): Promise<ContentOperation[] | null> {
  let content = isRef(contents) ? await objects.get(contents) : null;
  const array = content && content.stream === null ? content.value : contents;
  if (Array.isArray(array)) content = array.length === 1 && isRef(array[0]) ? await objects.get(array[0]) : null;
  if (!content?.stream || !(content.value instanceof Map) || content.stream.length > MAX_CONTENT) return null;
  const filter = content.value.get('Filter');
  const isPlain = filter === undefined && !content.value.has('DecodeParms');
  const isDeflated = isName(filter, 'FlateDecode') && !content.value.has('DecodeParms');
  if (!isPlain && !isDeflated) return null;
  const bytes = content.data ?? (await objects.streamBytes(content.stream));
  const operations = isDeflated ? await inflate(bytes) : bytes;
  return operations && parseContentOperations(operations);
}

/** The inflated bytes, or null when they are damaged or more than MAX_CONTENT. */
async function inflate(bytes: Uint8Array): Promise<Uint8Array | null> {
  const reader = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
  const inflated = new Uint8Array(MAX_CONTENT);
  let length = 0;
  try {
    for (let part = await reader.read(); !part.done; part = await reader.read()) {
      if (length + part.value.length > MAX_CONTENT) {
        await reader.cancel();
        return null;
      }
      inflated.set(part.value, length);
      length += part.value.length;
    }
  } catch {
    return null;
  }
  return inflated.subarray(0, length);
}
