// bench/stored-library.mjs — a library of small generated books written before a launch, with every
// cover already stored under the app's cover key, as a run that made them all would leave it.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeLibrary } from '../e2e/fixtures.js';
import { APP_ID } from '../e2e/harness.js';
import { writeBooks } from '../e2e/library-pdfs.mjs';

/** Writes `count` books of `pages` pages into the folder `name` and a library.json that holds them. */
export function libraryOf(dirs, name, count, { pages, ...fields } = {}) {
  const paths = writeBooks(join(dirs.files, name), count, { pages });
  writeLibrary(dirs, paths.map((path) => ({ path, ...fields })), { firstAddedAt: 0 });
  return paths;
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
}

/** The app's cover key (FNV-1a 64 of "path|size|modifiedMs"), for a book file as it is now. */
function coverKeyOf(path) {
  const { size, mtimeNs } = statSync(path, { bigint: true });
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(`${path}|${size}|${mtimeNs / 1000000n}`)) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).padStart(16, '0');
}

/**
 * Stores a cover for every book, cycling through twenty different first pages: JPEGs of the books'
 * first pages at 420 px made with mutool and ImageMagick.
 */
export function storeCovers(dirs, paths) {
  const dataDir = join(dirs.data, APP_ID);
  const work = mkdtempSync(join(tmpdir(), 'stored-covers-'));
  const samples = paths.slice(0, 20).map((path, index) => {
    const png = join(work, `${index}.png`);
    const jpeg = join(work, `${index}.jpg`);
    run('mutool', ['draw', '-q', '-h', '420', '-o', png, path, '1']);
    run('convert', [png, '-quality', '86', jpeg]);
    return jpeg;
  });
  mkdirSync(join(dataDir, 'covers'), { recursive: true });
  paths.forEach((path, index) => copyFileSync(samples[index % samples.length], join(dataDir, 'covers', `${coverKeyOf(path)}.jpg`)));
  rmSync(work, { recursive: true, force: true });
}
