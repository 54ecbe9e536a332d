// pdf/test-pdfs.ts — small PDFs written out in tests: a book of given objects with a classic xref
// table, and a one-page scan as image-to-PDF tools write it.
import { PdfObjects } from './pdf-objects';

export const bytesOf = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));
export const latin1 = (bytes: Uint8Array) => String.fromCharCode(...bytes);

/** A stream object's body: its dictionary (with /Length added) and its data. */
export const stream = (dictionary: string, data: string) => `<< ${dictionary} /Length ${data.length} >>\nstream\n${data}\nendstream`;

/**
 * A PDF of `objects` (numbered as keyed) with a classic xref table. `update` appends an incremental
 * update of those objects whose section points back with /Prev.
 */
export function pdf(objects: Record<number, string>, { trailer = '', update }: { trailer?: string; update?: Record<number, string> } = {}) {
  let file = '%PDF-1.4\n%\xe2\xe3\xcf\xd3\n';
  let previous: number | null = null;
  for (const section of update ? [objects, update] : [objects]) {
    const offsets = new Map<number, number>();
    for (const [num, body] of Object.entries(section)) {
      offsets.set(Number(num), file.length);
      file += `${num} 0 obj\n${body}\nendobj\n`;
    }
    const at = file.length;
    file += 'xref\n0 1\n0000000000 65535 f \n';
    for (const [num, offset] of offsets) file += `${num} 1\n${String(offset).padStart(10, '0')} 00000 n \n`;
    const size = Math.max(...Object.keys({ ...objects, ...update }).map(Number)) + 1;
    file += `trailer\n<< /Size ${size} /Root 1 0 R${previous === null ? '' : ` /Prev ${previous}`} ${trailer} >>\nstartxref\n${at}\n%%EOF\n`;
    previous = at;
  }
  return bytesOf(file);
}

/** The objects over `bytes`, with every read recorded. */
export async function open(bytes: Uint8Array) {
  const reads: Array<[number, number]> = [];
  const read = async (offset: number, length: number) => {
    reads.push([offset, length]);
    return bytes.slice(offset, offset + length);
  };
  return { objects: await PdfObjects.open(read, bytes.length), reads };
}

export const JPEG = '\xff\xd8 pretend JPEG data \xff\xd9';
export const VIEW = [0, 0, 510, 720];
export const PLACE = 'q\n510.0000 0 0 720.0000 0.0000 0.0000 cm\n/Im0 Do\nQ\n';
export const IMAGE = '/Type /XObject /Subtype /Image /Width 1700 /Height 2400 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode';

export interface ScanParts {
  page?: string;
  content?: string;
  image?: string;
  extra?: Record<number, string>;
}

/** A one-page scan as image-to-PDF tools write it; `page` adds to its page, the others replace its parts. */
export function scan({ page = '', content = stream('', PLACE), image = stream(IMAGE, JPEG), extra = {} }: ScanParts = {}) {
  return pdf({
    1: '<< /Type /Catalog /Pages 2 0 R >>',
    2: '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    3: `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 510 720] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> ${page} >>`,
    4: content,
    5: image,
    ...extra,
  });
}

