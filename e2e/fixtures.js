// e2e/fixtures.js — small files for end-to-end tests.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { APP_ID } from './harness.js';

/**
 * The bytes of a PDF whose objects are `objects` in order, numbered from 1; object 1 is the catalogue.
 * An object is its body as text (Latin-1), or `{ dictionary, stream }` for a stream with its bytes.
 */
export function pdfBytes(objects) {
  const parts = [];
  let length = 0;
  const push = (chunk) => {
    const bytes = typeof chunk === 'string' ? Buffer.from(chunk, 'latin1') : chunk;
    parts.push(bytes);
    length += bytes.length;
  };
  push('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n');
  const offsets = objects.map((object, index) => {
    const offset = length;
    if (typeof object === 'string') {
      push(`${index + 1} 0 obj\n${object}\nendobj\n`);
    } else {
      push(`${index + 1} 0 obj\n${object.dictionary}\nstream\n`);
      push(object.stream);
      push('\nendstream\nendobj\n');
    }
    return offset;
  });
  const xref = length;
  push(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`);
  push(offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join(''));
  push(`trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return Buffer.concat(parts);
}

/** A content stream object of `text` (Latin-1), for `pdfBytes`. */
export function contentStream(text) {
  const stream = Buffer.from(text, 'latin1');
  return { dictionary: `<< /Length ${stream.length} >>`, stream };
}

/** A PDF text string (UTF-16BE with its byte-order mark, in hex), for titles beyond Latin-1. */
export function pdfText(text) {
  return `<FEFF${Buffer.from(text, 'utf16le').swap16().toString('hex').toUpperCase()}>`;
}

/**
 * The objects of a document outline for `pdfBytes`, numbered from `first`; the outline dictionary
 * (for the catalogue's /Outlines) is `first` itself. `entries` are `{title, dest, action, items}`:
 * `dest` is a destination as PDF text (`[5 0 R /Fit]`, or a name), written as /Dest, or `action` an
 * action dictionary, written as /A; every entry is open, so /Count counts all entries below.
 */
export function outlineObjects(entries, first) {
  const objects = [];
  const reserve = () => first + objects.push(null) - 1;
  // Writes one level under `parent`: its first and last object and how many entries it holds.
  const writeLevel = (items, parent) => {
    const numbers = items.map(reserve);
    let count = items.length;
    items.forEach((item, i) => {
      const fields = [`/Title ${pdfText(item.title)}`, `/Parent ${parent} 0 R`];
      if (i > 0) fields.push(`/Prev ${numbers[i - 1]} 0 R`);
      if (i + 1 < items.length) fields.push(`/Next ${numbers[i + 1]} 0 R`);
      if (item.items?.length) {
        const level = writeLevel(item.items, numbers[i]);
        fields.push(`/First ${level.first} 0 R /Last ${level.last} 0 R /Count ${level.count}`);
        count += level.count;
      }
      fields.push(item.action ? `/A ${item.action}` : `/Dest ${item.dest}`);
      objects[numbers[i] - first] = `<< ${fields.join(' ')} >>`;
    });
    return { first: numbers[0], last: numbers.at(-1), count };
  };
  const root = reserve();
  const level = writeLevel(entries, root);
  objects[0] = `<< /Type /Outlines /First ${level.first} 0 R /Last ${level.last} 0 R /Count ${level.count} >>`;
  return objects;
}

/** A valid one-page PDF (A5, blank), written to path; returns path. */
export function writeTinyPdf(path) {
  writeFileSync(
    path,
    pdfBytes([
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] >>',
    ]),
  );
  return path;
}

/**
 * Turns GTK's animations off in the app's config folder: WebKitGTK then reports reduced motion, and
 * every page turn lands at once.
 */
export function reducedMotion(dirs) {
  gtkSetting(dirs, 'gtk-enable-animations', false);
}

/** Asks GTK for its dark variant in the app's config folder: WebKitGTK then reports a dark appearance. */
export function darkAppearance(dirs) {
  gtkSetting(dirs, 'gtk-application-prefer-dark-theme', true);
}

/** Adds one setting to the GTK settings file of the app's config folder. */
function gtkSetting(dirs, name, value) {
  const folder = join(dirs.config, 'gtk-3.0');
  const file = join(folder, 'settings.ini');
  mkdirSync(folder, { recursive: true });
  const before = existsSync(file) ? readFileSync(file, 'utf8') : '[Settings]\n';
  writeFileSync(file, `${before}${name}=${value}\n`);
}

/**
 * Writes the library.json the app finds at its start: one record per entry of `books` (the fields
 * given, `addedAt` counting up from `firstAddedAt` unless given), and `lastBookPath`.
 */
export function writeLibrary(dirs, books, { lastBookPath = null, firstAddedAt = 1000 } = {}) {
  const dataDir = join(dirs.data, APP_ID);
  mkdirSync(dataDir, { recursive: true });
  const records = books.map((fields, index) => ({ addedAt: firstAddedAt + index, ...fields }));
  writeFileSync(join(dataDir, 'library.json'), JSON.stringify({ version: 1, books: records, lastBookPath }));
}
