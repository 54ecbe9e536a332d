import { defineConfig } from 'vitest/config';

// The UI lives in ui/; the host embeds ui/dist into the executable.
export default defineConfig({
  root: 'ui',
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  server: { port: 1420, strictPort: true },
  test: {
    root: '.',
    include: ['ui/**/*.test.ts'],
    environment: 'happy-dom',
  },
});
