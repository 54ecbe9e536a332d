// e2e/fixtures.js — small files for end-to-end tests.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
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
  gtkSetting(dirs, 'gtk-enable-animations=false');
}

/** Makes GTK prefer its dark variant in the app's config folder: WebKitGTK then reports a dark colour scheme. */
export function darkScheme(dirs) {
  gtkSetting(dirs, 'gtk-application-prefer-dark-theme=true');
}

/** Adds one `name=value` line to the GTK settings of the app's config folder. */
function gtkSetting(dirs, line) {
  const file = join(dirs.config, 'gtk-3.0', 'settings.ini');
  mkdirSync(dirname(file), { recursive: true });
  const before = existsSync(file) ? readFileSync(file, 'utf8') : '[Settings]\n';
  writeFileSync(file, `${before}${line}\n`);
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
