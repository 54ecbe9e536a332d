import { copyFileSync, existsSync, mkdirSync, readdirSync, renameSync, statSync, utimesSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vitest/config';
import { pdfjsPatch } from './ui/pdf/pdfjs-patch';

const fromRoot = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Files the page needs from npm packages, copied into ui/public (generated, not in git) so that the
// dev server serves them and the build packages them under the same paths.
const copiedResources: Array<[from: string, to: string]> = [
  ['node_modules/pdfjs-dist/cmaps', 'ui/public/pdfjs/cmaps'],
  ['node_modules/pdfjs-dist/standard_fonts', 'ui/public/pdfjs/standard_fonts'],
  ['node_modules/pdfjs-dist/wasm', 'ui/public/pdfjs/wasm'],
  ['node_modules/pdfjs-dist/iccs', 'ui/public/pdfjs/iccs'],
  ['node_modules/pdfjs-dist/LICENSE', 'ui/public/pdfjs/LICENSE'],
  ['node_modules/@cwasm/jpeg-turbo/jpeg-turbo.wasm', 'ui/public/jpeg-turbo/jpeg-turbo.wasm'],
  ['node_modules/pretendard/dist/web/variable/woff2/PretendardVariable.woff2', 'ui/public/fonts/PretendardVariable.woff2'],
  ['node_modules/pretendard/dist/LICENSE.txt', 'ui/public/fonts/Pretendard-OFL.txt'],
];

const zeroedBytesModule = fromRoot('ui/pdf/zeroed-bytes.ts');

// Copies what is missing or differs and removes nothing, so that builds running side by side
// (each into its own build folder) never see a half-empty ui/public.
function copyTree(from: string, to: string): void {
  if (statSync(from).isDirectory()) {
    mkdirSync(to, { recursive: true });
    for (const name of readdirSync(from)) copyTree(join(from, name), join(to, name));
    return;
  }
  const source = statSync(from);
  const target = existsSync(to) ? statSync(to) : null;
  if (target && target.size === source.size && target.mtimeMs === source.mtimeMs) return;
  mkdirSync(dirname(to), { recursive: true });
  const partial = `${to}.${process.pid}.partial`;
  copyFileSync(from, partial);
  utimesSync(partial, source.atime, source.mtime);
  renameSync(partial, to);
}

function copyPackageResources(): Plugin {
  return {
    name: 'copy-package-resources',
    // Vitest runs without the page's static files.
    apply: () => !process.env.VITEST,
    buildStart() {
      for (const [from, to] of copiedResources) copyTree(fromRoot(from), fromRoot(to));
    },
  };
}

// The UI lives in ui/; the host embeds ui/dist into the executable.
export default defineConfig({
  root: 'ui',
  base: '/',
  plugins: [copyPackageResources(), pdfjsPatch(zeroedBytesModule)],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  // PDF.js starts its worker as a module worker (pdf/pdf-worker.ts); workers are bundled with
  // plugins of their own.
  worker: { format: 'es', plugins: () => [pdfjsPatch(zeroedBytesModule)] },
  server: { port: 1420, strictPort: true },
  test: {
    root: '.',
    include: ['ui/**/*.test.ts'],
    // Writes the page's half of the boundary declaration (ui/generated/boundary.ts).
    globalSetup: ['boundary/generate.mjs'],
    environment: 'happy-dom',
  },
});
