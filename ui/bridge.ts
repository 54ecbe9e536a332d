// bridge.ts — every call from the page to the host: the eight commands, host events and the
// operations of the window shell. The only module that knows the transport: each call is a
// `POST ipc://localhost/<name>`; failures arrive as a non-2xx reply holding the JSON string of the
// message, and every function here rejects with that message string. The names, their arguments,
// the events and the page globals come from the boundary declaration (boundary/boundary.mjs).

import {
  type ByteCommandHeaders,
  type CommandArguments,
  type DragKind,
  HOST_EVENTS,
  PAGE_GLOBALS,
  type PinchPhase,
  type ShellArguments,
} from './generated/boundary';

/** Facts about a book file (`file_info`). */
export interface FileInfo {
  size: number;
  modifiedMs: number;
}

/** What the window reports while files are dragged over it; only a drop carries paths. */
export type DragDropEvent = { kind: Exclude<DragKind, 'drop'> } | { kind: 'drop'; paths: string[] };

/** A host event's name. */
export type HostEvent = (typeof HOST_EVENTS)[keyof typeof HOST_EVENTS];

/** The page half of the host's event channel, installed by the shell before any page script. */
interface HostDispatcher {
  listen(event: HostEvent, handler: (payload: unknown) => void): () => void;
  setCloseHook(hook: (() => void) | null): void;
}

/**
 * A touchpad pinch over the window, as the shell hands it over instead of magnifying the page:
 * `scale` is the fingers' distance against the beginning of the gesture, `x` and `y` the pointer in
 * page pixels (like `clientX` and `clientY`).
 */
export interface TouchpadPinch {
  phase: PinchPhase;
  scale: number;
  x: number;
  y: number;
}

const IPC_BASE = 'ipc://localhost/';

/** The named arguments of every host command and shell operation that takes them. */
type NamedArguments = CommandArguments & ShellArguments;

/** A global of the page's main frame that the shell installs, when it is there. */
function pageGlobal<T>(name: (typeof PAGE_GLOBALS)[keyof typeof PAGE_GLOBALS]): T | undefined {
  return (globalThis as Record<string, unknown>)[name] as T | undefined;
}

/** Turns a byte reply into a byte array (see the rules of the command contract). */
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  // Numbers only, each stored modulo 256; anything else in the array is left out.
  if (Array.isArray(value)) return Uint8Array.from(value.filter((item) => typeof item === 'number'));
  throw new TypeError('바이트 응답이 아닙니다');
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function send(name: keyof NamedArguments | keyof ByteCommandHeaders, init: RequestInit): Promise<unknown> {
  let response: Response;
  let body: Uint8Array;
  try {
    response = await fetch(IPC_BASE + name, { method: 'POST', ...init });
    body = new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    throw messageOf(error);
  }
  const type = response.headers.get('Content-Type') ?? '';
  if (response.ok && type.startsWith('application/octet-stream')) return body;
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(body));
  } catch {
    value = undefined;
  }
  if (response.ok && value !== undefined) return value;
  throw typeof value === 'string' && !response.ok
    ? value
    : `호스트 응답을 읽지 못했습니다: ${name} (HTTP ${response.status})`;
}

function invoke<N extends keyof NamedArguments>(name: N, args: NamedArguments[N]): Promise<unknown> {
  return send(name, { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
}

// ---- host commands ----

export async function fileInfo(path: string): Promise<FileInfo> {
  return (await invoke('file_info', { path })) as FileInfo;
}

/**
 * The web view's fast path for book bytes, when the shell has one: the same bytes as read_range
 * for books the host has described with file_info, null when it cannot answer. It reads off the
 * page's thread, so a slow disk never holds up the page.
 */
type FastReadRange = (path: string, offset: number, length: number) => Promise<Uint8Array | null>;

export async function readRange(path: string, offset: number, length: number): Promise<Uint8Array> {
  const fast = pageGlobal<FastReadRange>(PAGE_GLOBALS.readRange);
  const bytes = typeof fast === 'function' ? await fast(path, offset, length) : null;
  // Anything the fast path cannot answer, failures included, goes to the host for the real reply.
  // The fast path's buffer cannot be transferred to a worker (WebKit refuses buffers the JSC C API
  // has touched), and PDF.js transfers what it is given: hand out a copy.
  return bytes?.slice() ?? toBytes(await invoke('read_range', { path, offset, length }));
}

export async function loadLibrary(): Promise<string | null> {
  return (await invoke('load_library', {})) as string | null;
}

/** With `setAside`, the host keeps the current library file's bytes aside before replacing it. */
export async function saveLibrary(json: string, options: { setAside?: boolean } = {}): Promise<void> {
  await invoke('save_library', options.setAside ? { json, set_aside: true } : { json });
}

/** The stored cover image, or no bytes when none is stored under the key. */
export async function loadCover(key: string): Promise<Uint8Array> {
  return toBytes(await invoke('cover_load', { key }));
}

export async function saveCover(key: string, bytes: Uint8Array): Promise<void> {
  const headers: ByteCommandHeaders['cover_save'] = { 'x-cover-key': key };
  await send('cover_save', {
    headers: { 'Content-Type': 'application/octet-stream', ...headers },
    body: bytes as Uint8Array<ArrayBuffer>,
  });
}

export async function listPdfs(directory: string): Promise<string[]> {
  return (await invoke('list_pdfs', { directory })) as string[];
}

export async function takePendingFiles(): Promise<string[]> {
  return (await invoke('take_pending_files', {})) as string[];
}

// ---- host events ----

function dispatcher(): HostDispatcher | undefined {
  return pageGlobal<HostDispatcher>(PAGE_GLOBALS.dispatcher);
}

/**
 * Calls the handler with the payload of every host event of that name (`open-files`). Events sent
 * before the first listener subscribed are delivered to it. Returns the unsubscribe function.
 */
export function listen(event: HostEvent, handler: (payload: unknown) => void): () => void {
  return dispatcher()?.listen(event, handler) ?? (() => {});
}

/** Drag-and-drop notifications of the window. Returns the unsubscribe function. */
export function onDragDrop(handler: (event: DragDropEvent) => void): () => void {
  return listen(HOST_EVENTS.dragDrop, (payload) => handler(payload as DragDropEvent));
}

/** Touchpad pinches over the window. Returns the unsubscribe function. */
export function onTouchpadPinch(handler: (pinch: TouchpadPinch) => void): () => void {
  return listen(HOST_EVENTS.touchpadPinch, (payload) => handler(payload as TouchpadPinch));
}

/**
 * Runs the hook when the user closes the window; the window closes once it has finished, also when
 * it failed. One hook at a time; returns the function that removes it.
 */
export function onCloseRequested(hook: () => Promise<void> | void): () => void {
  const host = dispatcher();
  if (!host) return () => {};
  host.setCloseHook(() => {
    void (async () => {
      try {
        await hook();
      } catch (error) {
        console.error('창을 닫기 전 작업이 실패했습니다', error);
      }
      await destroyWindow().catch((error: unknown) => console.error('창을 닫지 못했습니다', error));
    })();
  });
  return () => host.setCloseHook(null);
}

// ---- window shell ----

export async function appVersion(): Promise<string> {
  return (await invoke('shell/version', {})) as string;
}

/** The chosen PDF files, or null when the dialog was cancelled. */
export async function openFilesDialog(): Promise<string[] | null> {
  return (await invoke('shell/open_files_dialog', {})) as string[] | null;
}

/** The chosen folder, or null when the dialog was cancelled. */
export async function openFolderDialog(): Promise<string | null> {
  return (await invoke('shell/open_folder_dialog', {})) as string | null;
}

/** Opens an http or https address in the default browser; anything else is refused. */
export async function openLink(url: string): Promise<void> {
  await invoke('shell/open_link', { url });
}

export async function setWindowTitle(title: string): Promise<void> {
  await invoke('shell/set_title', { title });
}

export async function isFullscreen(): Promise<boolean> {
  return (await invoke('shell/is_fullscreen', {})) as boolean;
}

export async function setFullscreen(fullscreen: boolean): Promise<void> {
  await invoke('shell/set_fullscreen', { fullscreen });
}

/** Closes the window at once, without asking the close hook; the application then ends. */
export async function destroyWindow(): Promise<void> {
  await invoke('shell/destroy', {});
}

/**
 * The page's call of every command and shell operation the boundary declares: a name declared
 * without its call here, or a call under a name that is not declared, does not compile.
 */
export const hostCalls = {
  file_info: fileInfo,
  read_range: readRange,
  list_pdfs: listPdfs,
  load_library: loadLibrary,
  save_library: saveLibrary,
  cover_load: loadCover,
  cover_save: saveCover,
  take_pending_files: takePendingFiles,
  'shell/version': appVersion,
  'shell/open_files_dialog': openFilesDialog,
  'shell/open_folder_dialog': openFolderDialog,
  'shell/open_link': openLink,
  'shell/set_title': setWindowTitle,
  'shell/is_fullscreen': isFullscreen,
  'shell/set_fullscreen': setFullscreen,
  'shell/destroy': destroyWindow,
} satisfies Record<keyof NamedArguments | keyof ByteCommandHeaders, (...args: never[]) => Promise<unknown>>;
