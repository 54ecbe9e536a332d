// bench/real-pdfs.mjs — a library of real PDFs that nobody here made: the manuals Debian's TeX Live
// documentation packages ship (many producers and fonts, Korean among them), downloaded with
// `apt-get download` and unpacked with `dpkg-deb -x` once into a cache folder, then reused.
//
//   import { realPdfs } from './real-pdfs.mjs';
//   const paths = realPdfs(300);        // 300 of them, every Korean one first, the rest spread evenly
//
//   node bench/real-pdfs.mjs [COUNT]   prints the chosen paths (and fills the cache)
//
// The cache is $CHAEKPYEOLCHIM_REAL_PDFS, or ~/.cache/chaekpyeolchim/real-pdfs.
import { spawnSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

/** About 500 PDFs in all: 17 Korean (kotex, nanumtype1 …), 155 LaTeX package manuals, 328 science manuals. */
const PACKAGES = ['texlive-lang-korean', 'texlive-latex-recommended-doc', 'texlive-science-doc'];

export const cacheDir = process.env.CHAEKPYEOLCHIM_REAL_PDFS ?? join(homedir(), '.cache', 'chaekpyeolchim', 'real-pdfs');

function run(command, args, cwd) {
  const result = spawnSync(command, args, { cwd, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr || result.error}`);
}

/** Downloads and unpacks the packages not in the cache yet; a package counts once its folder is whole. */
function fillCache() {
  mkdirSync(cacheDir, { recursive: true });
  for (const name of PACKAGES) {
    const done = join(cacheDir, `${name}.done`);
    if (existsSync(done)) continue;
    const unpacked = join(cacheDir, name);
    rmSync(unpacked, { recursive: true, force: true });
    const downloads = join(cacheDir, 'downloads');
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads);
    run('apt-get', ['download', name], downloads);
    const [deb] = readdirSync(downloads).filter((file) => file.endsWith('.deb'));
    run('dpkg-deb', ['-x', join(downloads, deb), unpacked]);
    rmSync(downloads, { recursive: true, force: true });
    writeFileSync(done, '');
  }
}

/** Every regular file ending in .pdf under `dir` (links left out: they name a file already listed). */
function pdfsUnder(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, name))
    .filter((path) => path.toLowerCase().endsWith('.pdf') && lstatSync(path).isFile())
    .sort();
}

/** `count` real PDFs (all when fewer): the Korean package's first, the rest evenly spread over the others. */
export function realPdfs(count = Infinity) {
  fillCache();
  const [korean, ...others] = PACKAGES.map((name) => pdfsUnder(join(cacheDir, name)));
  const rest = others.flat();
  const wanted = Math.max(0, Math.min(count, korean.length + rest.length) - korean.length);
  const step = rest.length / Math.max(wanted, 1);
  const spread = Array.from({ length: wanted }, (_, index) => rest[Math.floor(index * step)]);
  return [...korean.slice(0, count), ...spread];
}

if (import.meta.url === `file://${process.argv[1]}`) {
  for (const path of realPdfs(Number(process.argv[2] ?? Infinity))) console.log(path);
}
