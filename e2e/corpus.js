// e2e/corpus.js — the shared PDF test corpus (scanned and text books, edge cases), built once by
// ../shared/corpus/make-corpus into build/corpus (or $CHAEKPYEOLCHIM_CORPUS); later runs find it
// up to date in a second.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { repoRoot } from './harness.js';

let built;

/** The corpus folder, built if needed. */
export function corpusDir() {
  if (built) return built;
  const dir = process.env.CHAEKPYEOLCHIM_CORPUS ?? join(repoRoot, 'build', 'corpus');
  const result = spawnSync(join(repoRoot, '..', 'shared', 'corpus', 'make-corpus'), [dir], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`make-corpus failed:\n${result.stdout}\n${result.stderr}`);
  built = dir;
  return dir;
}

/** The path of a corpus book. */
export function corpusBook(name) {
  return join(corpusDir(), name);
}
