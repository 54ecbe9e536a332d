// e2e/harness.js — runs the real application under Xvfb through WebKitWebDriver, each launch with
// its own display, temporary XDG folders and a fake default browser, and cleans up every process
// it started when the test ends, whether it passed or not. See e2e/README.md.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { WebDriver } from './webdriver.js';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const binary = process.env.CHAEKPYEOLCHIM_BINARY ?? join(repoRoot, 'build', 'chaekpyeolchim');
export const screenshotDir = process.env.CHAEKPYEOLCHIM_E2E_SCREENSHOTS ?? join(repoRoot, 'build', 'e2e-screenshots');
export const PAGE_URL = 'app://localhost/index.html';
export const APP_ID = 'app.chaekpyeolchim.desktop';

// Process groups still running, killed even if the test runner exits early or is stopped.
const running = new Set();
process.on('exit', () => {
  for (const group of running) killGroup(group, 'SIGKILL');
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGTERM' ? 15 : 1)));
}

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

/** Starts a process in its own process group, remembered until stopProcess. */
function startProcess(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  running.add(child.pid);
  child.exited = new Promise((resolveExit) => child.once('exit', (code, signal) => resolveExit({ code, signal })));
  child.on('error', () => {});
  return child;
}

async function stopProcess(child) {
  if (!child || !running.has(child.pid)) return;
  killGroup(child.pid, 'SIGTERM');
  const stopped = await Promise.race([child.exited.then(() => true), sleep(3000).then(() => false)]);
  if (!stopped) killGroup(child.pid, 'SIGKILL');
  running.delete(child.pid);
}

async function freePort() {
  const server = createServer();
  await new Promise((resolveListen) => server.listen(0, '127.0.0.1', resolveListen));
  const { port } = server.address();
  await new Promise((resolveClose) => server.close(resolveClose));
  return port;
}

/** Whether something accepts a connection at `target` (net.connect's arguments), which is then closed. */
function accepts(...target) {
  return new Promise((resolveTry) => {
    const client = connect(...target);
    client.once('connect', () => {
      client.end();
      resolveTry(true);
    });
    client.once('error', () => resolveTry(false));
  });
}

/** Waits until something accepts connections at `host:port`. */
async function waitForListener(address, { timeout = 20000 } = {}) {
  const [host, port] = address.split(':');
  const deadline = Date.now() + timeout;
  while (!(await accepts(Number(port), host))) {
    if (Date.now() > deadline) throw new Error(`nothing listens at ${address}`);
    await sleep(100);
  }
}

/** Xvfb on a free display number, told by Xvfb itself through -displayfd. */
async function startXvfb(screen) {
  const xvfb = startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => (stderr += chunk));
  const display = await new Promise((resolveDisplay, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolveDisplay(`:${text.trim()}`);
    });
    xvfb.exited.then(() => reject(new Error(`Xvfb ended before it had a display: ${stderr}`)));
    setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000).unref();
  });
  return { xvfb, display };
}

/** The folders a launch owns: XDG data, runtime and config folders, and a fake default browser. */
function makeFolders(root) {
  const dirs = {
    root,
    data: join(root, 'data'),
    runtime: join(root, 'runtime'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
    files: join(root, 'files'),
    openedLinks: join(root, 'opened-links.txt'),
  };
  for (const dir of [dirs.data, dirs.runtime, dirs.config, dirs.cache, dirs.files]) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  // Links the app opens are written to opened-links.txt instead of reaching a browser.
  const browser = join(root, 'fake-browser.sh');
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${dirs.openedLinks}'\n`);
  chmodSync(browser, 0o755);
  mkdirSync(join(dirs.data, 'applications'), { recursive: true });
  writeFileSync(
    join(dirs.data, 'applications', 'e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e browser\nExec=${browser} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  writeFileSync(
    join(dirs.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\nx-scheme-handler/https=e2e-browser.desktop\n',
  );
  return dirs;
}

function appEnvironment(dirs, display) {
  const env = { ...process.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.WAYLAND_DISPLAY;
  return {
    ...env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    NO_AT_BRIDGE: '1',
    CHAEKPYEOLCHIM_AUTOMATION: '1',
  };
}

/**
 * Launches the application for test `t` and waits for its page. Everything started is stopped
 * when `t` ends. Options:
 *   args            command-line arguments after the program path (files to open)
 *   cwd             the app's working directory (default: the launch's files folder)
 *   windowManager   start openbox, needed for maximize and full screen (default false)
 *   screen          Xvfb screen, default '1600x1000x24'
 *   setup(dirs)     called before the launch, e.g. to write library.json or PDFs into dirs.files
 *   launch(env)     starts the application itself (as a desktop would) with this environment,
 *                   instead of the driver starting `binary`; the driver then attaches to it. Such
 *                   an application is the test's to close; left running, it ends with its display
 */
export async function launchApp(t, options = {}) {
  const app = new RunningApp(options);
  t.after(() => app.close());
  await app.start();
  return app;
}

export class RunningApp {
  #options;
  #processes = [];
  #output = '';

  constructor(options = {}) {
    this.#options = options;
    this.dirs = makeFolders(mkdtempSync(join(tmpdir(), 'chaekpyeolchim-e2e-')));
    /** The application data folder: library.json and covers/. */
    this.dataDir = join(this.dirs.data, APP_ID);
  }

  async start() {
    const { launch } = this.#options;
    if (!launch && !existsSync(binary)) throw new Error(`no application at ${binary}: build it first (tools/build.sh build)`);
    await this.#options.setup?.(this.dirs);
    const { xvfb, display } = await startXvfb(this.#options.screen ?? '1600x1000x24');
    this.#processes.push(xvfb);
    this.display = display;
    this.env = appEnvironment(this.dirs, display);
    if (this.#options.windowManager) {
      this.#processes.push(startProcess('openbox', ['--sm-disable'], { env: this.env, stdio: 'ignore' }));
      await sleep(300);
    }
    const port = await freePort();
    // An application started by `launch` serves automation at this address (WebKit's inspector
    // server), where the driver finds it.
    const target = launch ? `127.0.0.1:${await freePort()}` : null;
    if (target) {
      await launch({ ...this.env, WEBKIT_INSPECTOR_SERVER: target });
      await waitForListener(target);
    }
    const driverArgs = [`--port=${port}`, '--host=127.0.0.1', ...(target ? [`--target=${target}`] : [])];
    const driver = startProcess('WebKitWebDriver', driverArgs, {
      env: this.env,
      cwd: this.#options.cwd ?? this.dirs.files,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.#processes.push(driver);
    driver.stdout.on('data', (chunk) => (this.#output += chunk));
    driver.stderr.on('data', (chunk) => (this.#output += chunk));
    this.driver = new WebDriver(`http://127.0.0.1:${port}`);
    await this.#waitForDriver(port);
    try {
      await this.driver.startSession({
        browserName: 'chaekpyeolchim',
        ...(target ? {} : { 'webkitgtk:browserOptions': { binary, args: this.#options.args ?? [] } }),
      });
    } catch (error) {
      error.message += `\n--- driver and app output ---\n${this.#output}`;
      throw error;
    }
    await this.waitFor(() => document.readyState === 'complete' && location.href, [], { timeout: 20000 });
  }

  async #waitForDriver(port) {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) return;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    throw new Error(`WebKitWebDriver did not start:\n${this.#output}`);
  }

  /** What the driver and the app printed (the page's console included). */
  get output() {
    return this.#output;
  }

  /**
   * Runs fn in the page with the JSON-able args and gives back its (awaited) result. fn is sent
   * as source text: it cannot use variables of the test.
   */
  execute(fn, ...args) {
    return this.driver.execute(`return (${fn}).apply(null, arguments);`, args);
  }

  /** From now on keeps every error the page logs, for `loggedErrors` (the driver does not see the console). */
  recordErrors() {
    return this.execute(() => {
      window.loggedErrors = [];
      const log = console.error.bind(console);
      console.error = (...data) => {
        window.loggedErrors.push(data.map(String).join(' '));
        log(...data);
      };
    });
  }

  /** The errors the page logged since `recordErrors` (or since a test emptied window.loggedErrors). */
  loggedErrors() {
    return this.execute(() => window.loggedErrors);
  }

  /**
   * Waits until the page has drawn two more frames. A screenshot shows the last frame drawn, which
   * may be older than what the page's script last set.
   */
  async framesDrawn() {
    await this.execute(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  /** Polls fn in the page until it returns something truthy, and returns that. */
  async waitFor(fn, args = [], { timeout = 10000, interval = 100 } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.execute(fn, ...args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn} (last: ${last})`);
      await sleep(interval);
    }
  }

  /**
   * Sends a request to the host from the page, as the UI would: `json` as a JSON body, or `bytes`
   * (an array of numbers) as a raw body. Gives {status, type, text, json, bytes}.
   */
  async ipc(command, { json, bytes, body, headers = {} } = {}) {
    const reply = await this.execute(
      async (command, json, bytes, body, headers) => {
        const init = { method: 'POST', headers: { ...headers } };
        if (bytes) {
          init.body = new Uint8Array(bytes);
          init.headers['Content-Type'] ??= 'application/octet-stream';
        } else if (body !== null) {
          init.body = body;
        } else if (json !== null) {
          init.body = JSON.stringify(json);
          init.headers['Content-Type'] ??= 'application/json';
        }
        const response = await fetch(`ipc://localhost/${command}`, init);
        const data = new Uint8Array(await response.arrayBuffer());
        const type = response.headers.get('Content-Type') ?? '';
        return {
          status: response.status,
          type,
          text: type.startsWith('application/json') ? new TextDecoder().decode(data) : null,
          bytes: type.startsWith('application/octet-stream') ? Array.from(data) : null,
        };
      },
      command,
      json === undefined ? null : json,
      bytes ?? null,
      body ?? null,
      headers,
    );
    return { ...reply, json: reply.text === null ? undefined : JSON.parse(reply.text) };
  }

  /** Saves a PNG of the page (WebDriver) and returns its path. */
  async screenshot(name) {
    mkdirSync(screenshotDir, { recursive: true });
    const path = join(screenshotDir, `${name}.png`);
    writeFileSync(path, await this.driver.screenshot());
    return path;
  }

  /** Saves a PNG of the whole X screen, window frame included, and returns its path. */
  screenshotScreen(name) {
    mkdirSync(screenshotDir, { recursive: true });
    const path = join(screenshotDir, `${name}.png`);
    const result = spawnSync('import', ['-display', this.display, '-window', 'root', path], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`import failed: ${result.stderr}`);
    return path;
  }

  /** The colour of one pixel of a PNG as [red, green, blue]. */
  static pixel(path, x, y) {
    const result = spawnSync('convert', [path, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:-'], {
      encoding: 'utf8',
    });
    if (result.status !== 0) throw new Error(`convert failed: ${result.stderr}`);
    return result.stdout.trim().split(',').map(Number);
  }

  /** The pixels of a rectangle of a PNG (whole pixels), row by row, each as [red, green, blue]. */
  static pixels(path, { x, y, width, height }) {
    const crop = `${Math.floor(width)}x${Math.floor(height)}+${Math.ceil(x)}+${Math.ceil(y)}`;
    const result = spawnSync('convert', [path, '-crop', crop, '+repage', '-depth', '8', 'rgb:-'], { maxBuffer: 256 << 20 });
    if (result.status !== 0) throw new Error(`convert failed: ${result.stderr}`);
    const rgb = result.stdout;
    return Array.from({ length: rgb.length / 3 }, (_, i) => [rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]]);
  }

  /**
   * Runs a second launch of the app (same user folders) and waits for it to end; it is killed after
   * `timeout` ms or once `signal` aborts.
   */
  runSecondLaunch(args, { cwd = this.dirs.files, timeout = 15000, signal } = {}) {
    return new Promise((resolveRun) => {
      const env = { ...this.env };
      delete env.CHAEKPYEOLCHIM_AUTOMATION;
      const child = startProcess(binary, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (chunk) => (stdout += chunk));
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const kill = () => killGroup(child.pid, 'SIGKILL');
      const timer = setTimeout(kill, timeout);
      signal?.addEventListener('abort', kill);
      child.exited.then(({ code, signal }) => {
        clearTimeout(timer);
        running.delete(child.pid);
        resolveRun({ code, signal, stdout, stderr });
      });
    });
  }

  /** The addresses the app handed to the default browser, in order. */
  openedLinks() {
    return existsSync(this.dirs.openedLinks) ? readFileSync(this.dirs.openedLinks, 'utf8').split('\n').filter(Boolean) : [];
  }

  /** The library file's text, or null when there is none. */
  libraryText() {
    const path = join(this.dataDir, 'library.json');
    return existsSync(path) ? readFileSync(path, 'utf8') : null;
  }

  /**
   * Whether the instance still listens on its single-instance socket, that is, the process runs.
   * (A connection that gets through counts as a launch without files: it raises the window.)
   */
  instanceRunning() {
    return accepts(join(this.dirs.runtime, 'app_chaekpyeolchim_desktop_si.sock'));
  }

  /**
   * Closes the window as the user would: the page's close hook runs first. The reply is not waited
   * for, since a hook that finishes quickly takes the page away before it arrives.
   */
  async requestClose() {
    await this.execute(() => {
      fetch('ipc://localhost/automation/request_close', { method: 'POST', body: '{}' }).catch(() => {});
    });
  }

  /** Waits until the process has ended (see instanceRunning). */
  async waitForExit({ timeout = 10000 } = {}) {
    const deadline = Date.now() + timeout;
    while (await this.instanceRunning()) {
      if (Date.now() > deadline) throw new Error('the application is still running');
      await sleep(200);
    }
  }

  /** Ends the running app and starts it again on the same folders (`setup` runs again). */
  async restart() {
    await this.driver.endSession();
    await this.waitForExit();
    await this.start();
  }

  async close() {
    await this.driver?.endSession().catch(() => {});
    for (const child of this.#processes.reverse()) await stopProcess(child);
    this.#processes = [];
    rmSync(this.dirs.root, { recursive: true, force: true });
  }
}
