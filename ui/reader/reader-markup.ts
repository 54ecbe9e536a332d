// Test support: the reader's markup as the packaged page has it, for tests that build the reader
// or its parts on it.
import { readFileSync } from 'node:fs';

export const READER_MARKUP = /<section class="reader"[\s\S]*?<\/section>/.exec(readFileSync('ui/index.html', 'utf8'))![0];
