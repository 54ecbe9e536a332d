// Test support: the library screen's markup as the packaged page has it, for tests that build the
// screen or its parts on it.
import { readFileSync } from 'node:fs';

export const LIBRARY_MARKUP = /<section class="library"[\s\S]*?<\/main>\s*<\/section>/.exec(readFileSync('ui/index.html', 'utf8'))![0];
