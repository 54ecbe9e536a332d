// The window and its page: served from app://localhost under the content-security policy, the
// configured size and colour, and nothing but the page ever runs in the view.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';
import { writeTinyPdf } from './fixtures.js';
import { PAGE_URL, RunningApp, launchApp } from './harness.js';

const CSP =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; " +
  "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; " +
  "connect-src 'self' ipc: ipc://localhost";

test('the page loads from app://localhost under the policy', async (t) => {
  const app = await launchApp(t);
  assert.equal(await app.driver.url(), PAGE_URL);
  assert.equal(await app.driver.title(), '책펼침');

  await t.test('every packaged response carries the policy and its content type', async () => {
    const headers = await app.execute(async () => {
      // The PDF.js worker module: the page's script names it.
      const main = await (await fetch(document.querySelector('script[src]').src)).text();
      const worker = main.match(/\/?assets\/[\w.-]*worker[\w.-]*\.m?js/)?.[0];
      const result = {};
      for (const path of ['/index.html', worker, '/pdfjs/wasm/openjpeg.wasm', '/fonts/PretendardVariable.woff2']) {
        if (!path) continue;
        const response = await fetch(path);
        result[new URL(path, location.href).pathname] = {
          status: response.status,
          csp: response.headers.get('Content-Security-Policy'),
          type: response.headers.get('Content-Type'),
        };
      }
      return result;
    });
    assert.deepEqual(headers['/index.html'], { status: 200, csp: CSP, type: 'text/html; charset=utf-8' });
    assert.deepEqual(headers['/pdfjs/wasm/openjpeg.wasm'], { status: 200, csp: CSP, type: 'application/wasm' });
    assert.deepEqual(headers['/fonts/PretendardVariable.woff2'], { status: 200, csp: CSP, type: 'font/woff2' });
    const worker = Object.keys(headers).find((path) => path.includes('worker'));
    assert.ok(worker, `no worker script among the page's resources: ${Object.keys(headers)}`);
    assert.deepEqual(headers[worker], { status: 200, csp: CSP, type: 'text/javascript; charset=utf-8' });
  });

  await t.test('a path that is not packaged is 404', async () => {
    const status = await app.execute(async () => (await fetch('/no/such/file.js')).status);
    assert.equal(status, 404);
  });

  await t.test('scripts from elsewhere are blocked, WebAssembly compiles', async () => {
    const outcome = await app.execute(async () => {
      let evalBlocked = false;
      try {
        // eslint-disable-next-line no-eval
        eval('1');
      } catch {
        evalBlocked = true;
      }
      const wasm = await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(
        () => true,
        () => false,
      );
      const foreignScript = await new Promise((resolve) => {
        const script = document.createElement('script');
        script.src = 'https://example.com/x.js';
        script.onerror = () => resolve('blocked');
        script.onload = () => resolve('loaded');
        document.head.append(script);
      });
      return { evalBlocked, wasm, foreignScript };
    });
    assert.deepEqual(outcome, { evalBlocked: true, wasm: true, foreignScript: 'blocked' });
  });

  await t.test('navigation away from the page and new windows are refused', async () => {
    await app.execute(() => {
      window.open('https://example.com/', '_blank');
      location.href = 'https://example.com/';
    });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await app.driver.url(), PAGE_URL);
    assert.equal(await app.execute(() => document.readyState), 'complete');
  });
});

test('the window is 1440 × 920 and centred when restored, coloured #FFF0E3', async (t) => {
  const app = await launchApp(t, { screen: '1600x1000x24' });
  // Without a window manager the window stays at its restored size.
  assert.deepEqual(await app.driver.windowRect(), { x: 80, y: 40, width: 1440, height: 920 });
  await app.framesDrawn();
  const path = app.screenshotScreen('window-restored');
  t.diagnostic(`screenshot: ${path}`);
  // Inside the window, far from the page's content, and outside it.
  assert.deepEqual(RunningApp.pixel(path, 80 + 1400, 40 + 900), [255, 240, 227]);
  assert.deepEqual(RunningApp.pixel(path, 20, 20), [0, 0, 0]);
});

test('with a window manager the window opens maximized and keeps its minimum size', async (t) => {
  const app = await launchApp(t, { windowManager: true, screen: '1280x800x24' });
  const rect = await app.driver.windowRect();
  assert.ok(rect.width >= 1270 && rect.height >= 700, `not maximized: ${JSON.stringify(rect)}`);
  t.diagnostic(`screenshot: ${app.screenshotScreen('window-maximized')}`);
  await app.driver.command('POST', '/window/rect', { width: 400, height: 300 });
  const shrunk = await app.driver.windowRect();
  assert.ok(shrunk.width >= 820 && shrunk.height >= 560, `smaller than the minimum: ${JSON.stringify(shrunk)}`);
});

// The page turn's leaf needs the compositor: a page drawn without it (WebKit's policy "never", tried
// where OpenGL runs on the CPU) misses leaves in mid-turn. WebKit answers the 3D-transform media
// feature only for a composited page.
test('the page is composited, also where OpenGL runs on the CPU', async (t) => {
  const app = await launchApp(t);
  assert.equal(await app.execute(() => matchMedia('(-webkit-transform-3d)').matches), true);
});

test('a page whose web process crashed is loaded again', async (t) => {
  const app = await launchApp(t);
  const book = writeTinyPdf(join(app.dirs.files, 'after-crash.pdf'));
  const webProcesses = readdirSync('/proc').filter((pid) => {
    try {
      return (
        readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces') &&
        readFileSync(`/proc/${pid}/environ`, 'utf8').includes(app.dirs.root)
      );
    } catch {
      return false;
    }
  });
  assert.equal(webProcesses.length, 1);
  process.kill(Number(webProcesses[0]), 'SIGKILL');
  // The driver's session ends with the crash; the reloaded page shows itself by taking a file in.
  await sleep(3000);
  assert.equal((await app.runSecondLaunch([book])).code, 0);
  const deadline = Date.now() + 15000;
  while (!app.libraryText()?.includes(book) && Date.now() < deadline) await sleep(200);
  assert.ok(app.libraryText()?.includes(book), 'the page did not come back');
});
