// e2e/webdriver.js — a small W3C WebDriver client over fetch, for WebKitWebDriver.

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} → ${status} ${value?.error ?? ''}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

/** One session of a WebDriver server at baseUrl ("http://127.0.0.1:4444"). */
export class WebDriver {
  #base;
  #sessionPath = null;

  constructor(baseUrl) {
    this.#base = baseUrl;
  }

  /** Starts a session; gives up after timeoutMs (a browser that never answers must not hang a test). */
  async startSession(capabilities, timeoutMs = 30000) {
    const value = await this.#request('POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    this.#sessionPath = `/session/${value.sessionId}`;
    return value;
  }

  async endSession() {
    if (!this.#sessionPath) return;
    const path = this.#sessionPath;
    this.#sessionPath = null;
    await this.#request('DELETE', path, undefined, 5000);
  }

  /** Runs `script` (a function body; its arguments are `arguments`) in the page; awaits a returned promise. */
  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  title() {
    return this.command('GET', '/title');
  }

  url() {
    return this.command('GET', '/url');
  }

  windowRect() {
    return this.command('GET', '/window/rect');
  }

  /** The page as a PNG (the web view's content, not the window frame). */
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async find(selector) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return value[ELEMENT];
  }

  async findAll(selector) {
    const values = await this.command('POST', '/elements', { using: 'css selector', value: selector });
    return values.map((value) => value[ELEMENT]);
  }

  /**
   * Clicks once the element can take the click: an element of a render that has not been laid out
   * yet (cards out of sight skip layout until their first frame) is tried again for up to 5 s.
   */
  async click(element) {
    const deadline = Date.now() + 5000;
    for (;;) {
      try {
        return await this.command('POST', `/element/${element}/click`, {});
      } catch (error) {
        if (error.error !== 'element not interactable' || Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }

  text(element) {
    return this.command('GET', `/element/${element}/text`);
  }

  sendKeys(element, text) {
    return this.command('POST', `/element/${element}/value`, { text });
  }

  /** W3C actions; released afterwards, since WebKit accumulates state per input source. */
  async perform(actions) {
    try {
      await this.command('POST', '/actions', { actions });
    } finally {
      await this.command('DELETE', '/actions');
    }
  }

  /** A command of the current session: path is relative to /session/{id}. */
  command(method, path, body) {
    if (!this.#sessionPath) throw new Error('no WebDriver session');
    return this.#request(method, this.#sessionPath + path, body);
  }

  async #request(method, path, body, timeoutMs = 60000) {
    const response = await fetch(this.#base + path, {
      method,
      headers: body === undefined ? undefined : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const { value } = await response.json();
    if (!response.ok) throw new WebDriverError(method, path, response.status, value);
    return value;
  }
}
