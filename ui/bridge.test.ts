import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from './bridge';

interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

// A fetch that records every request and answers with the queued replies, in order.
function fakeFetch() {
  const sent: SentRequest[] = [];
  const replies: Array<Response | Error> = [];
  const fetch = vi.fn(async (url: string, init: RequestInit = {}) => {
    sent.push({
      url,
      method: init.method ?? 'GET',
      headers: Object.fromEntries(
        Object.entries((init.headers ?? {}) as Record<string, string>).map(([name, value]) => [name.toLowerCase(), value]),
      ),
      body: init.body,
    });
    const reply = replies.shift() ?? json(null);
    if (reply instanceof Error) throw reply;
    return reply;
  });
  return { sent, replies, fetch };
}

function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

function bytes(data: number[]): Response {
  return new Response(new Uint8Array(data), { headers: { 'Content-Type': 'application/octet-stream' } });
}

let host: ReturnType<typeof fakeFetch>;
beforeEach(() => {
  host = fakeFetch();
  vi.stubGlobal('fetch', host.fetch);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('toBytes', () => {
  it.each([
    ['a byte array', new Uint8Array([7, 8]), [7, 8]],
    ['a byte buffer', new Uint8Array([1, 2, 3]).buffer, [1, 2, 3]],
    ['an array of numbers, modulo 256, other items dropped', [1, 'x', 300, null, -1], [1, 44, 255]],
    ['an empty array', [], []],
  ])('reads %s', (_, value, expected) => {
    expect(Array.from(bridge.toBytes(value))).toEqual(expected);
  });

  it.each([
    ['null', null],
    ['undefined', undefined],
    ['a text', 'AAEC'],
    ['an object', { 0: 1 }],
    ['a number', 5],
  ])('refuses %s', (_, value) => {
    expect(() => bridge.toBytes(value)).toThrow(new TypeError('바이트 응답이 아닙니다'));
  });
});

describe('requests', () => {
  const jsonCalls: Array<[string, () => Promise<unknown>, string, unknown]> = [
    ['fileInfo', () => bridge.fileInfo('/b/a.pdf'), 'file_info', { path: '/b/a.pdf' }],
    ['readRange', () => bridge.readRange('/b/a.pdf', 10, 20), 'read_range', { path: '/b/a.pdf', offset: 10, length: 20 }],
    ['loadLibrary', () => bridge.loadLibrary(), 'load_library', {}],
    ['saveLibrary', () => bridge.saveLibrary('{"books":[]}'), 'save_library', { json: '{"books":[]}' }],
    [
      'saveLibrary set aside',
      () => bridge.saveLibrary('{}', { setAside: true }),
      'save_library',
      { json: '{}', set_aside: true },
    ],
    ['saveLibrary not set aside', () => bridge.saveLibrary('{}', { setAside: false }), 'save_library', { json: '{}' }],
    ['loadCover', () => bridge.loadCover('0123456789abcdef'), 'cover_load', { key: '0123456789abcdef' }],
    ['listPdfs', () => bridge.listPdfs('/books'), 'list_pdfs', { directory: '/books' }],
    ['takePendingFiles', () => bridge.takePendingFiles(), 'take_pending_files', {}],
    ['appVersion', () => bridge.appVersion(), 'shell/version', {}],
    ['openFilesDialog', () => bridge.openFilesDialog(), 'shell/open_files_dialog', {}],
    ['openFolderDialog', () => bridge.openFolderDialog(), 'shell/open_folder_dialog', {}],
    ['openLink', () => bridge.openLink('https://example.com/'), 'shell/open_link', { url: 'https://example.com/' }],
    ['setWindowTitle', () => bridge.setWindowTitle('책 — 책펼침'), 'shell/set_title', { title: '책 — 책펼침' }],
    ['isFullscreen', () => bridge.isFullscreen(), 'shell/is_fullscreen', {}],
    ['setFullscreen', () => bridge.setFullscreen(true), 'shell/set_fullscreen', { fullscreen: true }],
    ['destroyWindow', () => bridge.destroyWindow(), 'shell/destroy', {}],
  ];

  it.each(jsonCalls)('%s posts its named arguments as JSON', async (_, call, name, args) => {
    if (name === 'read_range' || name === 'cover_load') host.replies.push(bytes([]));
    await call();
    expect(host.sent).toHaveLength(1);
    const [request] = host.sent;
    expect(request.url).toBe(`ipc://localhost/${name}`);
    expect(request.method).toBe('POST');
    expect(request.headers['content-type']).toBe('application/json');
    expect(JSON.parse(request.body as string)).toEqual(args);
  });

  it('saveCover sends the image as the raw body and the key in a header', async () => {
    const image = new Uint8Array([0xff, 0xd8, 0xff]);
    await bridge.saveCover('0123456789abcdef', image);
    const [request] = host.sent;
    expect(request.url).toBe('ipc://localhost/cover_save');
    expect(request.headers).toMatchObject({
      'content-type': 'application/octet-stream',
      'x-cover-key': '0123456789abcdef',
    });
    expect(request.body).toBe(image);
  });
});

describe('replies', () => {
  it('decodes a JSON value', async () => {
    host.replies.push(json({ size: 12, modifiedMs: 1704067200000 }));
    await expect(bridge.fileInfo('/a.pdf')).resolves.toEqual({ size: 12, modifiedMs: 1704067200000 });
  });

  it('hands raw bytes back as a byte array', async () => {
    host.replies.push(bytes([37, 80, 68, 70]));
    const data = await bridge.readRange('/a.pdf', 0, 4);
    expect(data).toBeInstanceOf(Uint8Array);
    expect(Array.from(data)).toEqual([37, 80, 68, 70]);
  });

  it('passes a byte reply sent as a JSON array through toBytes', async () => {
    host.replies.push(json([1, 'x', 300]));
    expect(Array.from(await bridge.loadCover('0123456789abcdef'))).toEqual([1, 44]);
  });

  it.each([
    ['a command failure', json('파일이 아닙니다: /a', 500), '파일이 아닙니다: /a'],
    ['an unknown command', json('unknown command: file_info', 404), 'unknown command: file_info'],
    ['a reply that is not a JSON string', new Response('<html>', { status: 502 }), '호스트 응답을 읽지 못했습니다: file_info (HTTP 502)'],
    [
      'a success that is not JSON',
      new Response('{', { headers: { 'Content-Type': 'application/json' } }),
      '호스트 응답을 읽지 못했습니다: file_info (HTTP 200)',
    ],
    ['a failed fetch', new TypeError('Load failed'), 'Load failed'],
  ])('rejects with the message of %s', async (_, reply, message) => {
    host.replies.push(reply);
    await expect(bridge.fileInfo('/a')).rejects.toBe(message);
  });
});

describe('readRange fast path', () => {
  it('answers from the web view without a request when it can, in a buffer of its own', async () => {
    const fromWebView = new Uint8Array([1, 2, 3]);
    const fast = vi.fn(async () => fromWebView);
    vi.stubGlobal('__chaekpyeolchimReadRange', fast);
    const bytes = await bridge.readRange('/a.pdf', 8, 3);
    expect(Array.from(bytes)).toEqual([1, 2, 3]);
    // WebKit will not transfer the web view's buffer to the PDF.js worker; a copy it will.
    expect(bytes.buffer).not.toBe(fromWebView.buffer);
    expect(fast).toHaveBeenCalledWith('/a.pdf', 8, 3);
    expect(host.sent).toHaveLength(0);
  });

  it('asks the host when the fast path cannot answer', async () => {
    vi.stubGlobal('__chaekpyeolchimReadRange', async () => null);
    host.replies.push(json('파일이 아닙니다: /a', 500));
    await expect(bridge.readRange('/a', 0, 3)).rejects.toBe('파일이 아닙니다: /a');
    expect(host.sent.map((request) => request.url)).toEqual(['ipc://localhost/read_range']);
  });
});

describe('events', () => {
  // The page half of the host's event channel, as the shell installs it.
  function fakeDispatcher() {
    const handlers = new Map<string, (payload: unknown) => void>();
    let closeHook: (() => void) | null = null;
    const dispatcher = {
      listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      }),
      setCloseHook: (hook: (() => void) | null) => {
        closeHook = hook;
      },
    };
    vi.stubGlobal('__chaekpyeolchim', dispatcher);
    return { handlers, requestClose: () => closeHook?.(), hasCloseHook: () => closeHook !== null };
  }

  it('listen subscribes and unsubscribes through the dispatcher', () => {
    const { handlers } = fakeDispatcher();
    const seen: unknown[] = [];
    const unsubscribe = bridge.listen('open-files', (payload) => seen.push(payload));
    handlers.get('open-files')?.(null);
    expect(seen).toEqual([null]);
    unsubscribe();
    expect(handlers.has('open-files')).toBe(false);
  });

  it('listen without a host does nothing', () => {
    expect(() => bridge.listen('open-files', () => {})()).not.toThrow();
  });

  it('onDragDrop hands over the drag events', () => {
    const { handlers } = fakeDispatcher();
    const seen: bridge.DragDropEvent[] = [];
    bridge.onDragDrop((event) => seen.push(event));
    handlers.get('shell:drag-drop')?.({ kind: 'drop', paths: ['/a.pdf'] });
    expect(seen).toEqual([{ kind: 'drop', paths: ['/a.pdf'] }]);
  });

  it.each([
    ['finished', async () => {}],
    ['failed', async () => Promise.reject(new Error('저장 실패'))],
  ])('the close hook destroys the window once it has %s', async (_, hook) => {
    const { requestClose } = fakeDispatcher();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    bridge.onCloseRequested(async () => {
      await gate;
      await hook();
    });
    requestClose();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.sent).toHaveLength(0);
    release();
    await vi.waitFor(() => expect(host.sent.map((request) => request.url)).toEqual(['ipc://localhost/shell/destroy']));
  });

  it('removing the close hook leaves none', () => {
    const { hasCloseHook } = fakeDispatcher();
    const remove = bridge.onCloseRequested(() => {});
    expect(hasCloseHook()).toBe(true);
    remove();
    expect(hasCloseHook()).toBe(false);
  });
});
