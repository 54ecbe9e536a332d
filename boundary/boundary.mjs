// boundary/boundary.mjs — every name that crosses between the host and the page, declared once.
// generate.mjs turns it into the host's boundary.h (built into the build folder by CMake) and the
// page's ui/generated/boundary.ts (built by `npm run build`, Vite and Vitest); each side registers
// its handlers against what is generated, so a name missing on either side fails that side's build.
//
// An operation is `POST ipc://localhost/<name>`. Its arguments are members of a JSON object, decoded
// in the order given here; each is 'name: type' with type one of
//   string, u64 (a whole number ≥ 0, optionally `u64 <= MAX`), boolean, boolean? (absent or null is
//   false), number, number[], string[], string[] | null.
// A command with `body: 'bytes'` takes the request's raw bytes instead, with the named headers.
//
// runs: 'main' answers while the request is dispatched; 'worker' is a task on the worker pool,
//   answered from the main loop when it ends; 'library-save' is a task on the library's own lane,
//   one at a time, never behind the pool, and run to the end before the process ends.
// admitsBook: the argument naming a book that, once the operation has succeeded, the page may read
//   through the web view's fast path (the page always describes a book before it reads it).
// needsWindow: the operation is refused while the window is gone.
export default {
  // The host's commands (src/lib/bridge.cpp), the page's calls in ui/bridge.ts.
  commands: [
    { name: 'file_info', args: ['path: string'], runs: 'worker', admitsBook: 'path' },
    { name: 'read_range', args: ['path: string', 'offset: u64', 'length: u64'], runs: 'worker' },
    { name: 'list_pdfs', args: ['directory: string'], runs: 'worker' },
    { name: 'load_library', runs: 'worker' },
    // set_aside: keep the current file's bytes aside before replacing it.
    { name: 'save_library', args: ['json: string', 'set_aside: boolean?'], runs: 'library-save' },
    { name: 'cover_load', args: ['key: string'], runs: 'worker' },
    { name: 'cover_save', body: 'bytes', headers: ['x-cover-key'], runs: 'main' },
    { name: 'take_pending_files', runs: 'main' },
  ],

  // The web-view shell's own operations (src/shell/gtk/shell_operations.cpp), reached by the page
  // only through ui/bridge.ts. All run on the main loop.
  shell: [
    { name: 'shell/version' },
    { name: 'shell/open_files_dialog' },
    { name: 'shell/open_folder_dialog' },
    { name: 'shell/open_link', args: ['url: string'] },
    { name: 'shell/set_title', args: ['title: string'] },
    { name: 'shell/is_fullscreen' },
    { name: 'shell/set_fullscreen', args: ['fullscreen: boolean'] },
    { name: 'shell/destroy' },
  ],

  // Test-only seams, taken only with CHAEKPYEOLCHIM_AUTOMATION=1 (e2e/README.md). The page never
  // calls them; the end-to-end tests do.
  automation: [
    // null: the next dialog is cancelled.
    { name: 'automation/answer_dialog', args: ['paths: string[] | null'], needsWindow: true },
    { name: 'automation/drop', args: ['paths: string[]'], needsWindow: true },
    { name: 'automation/request_close', needsWindow: true },
    { name: 'automation/touchpad_pinch', args: ['x: number', 'y: number', 'scales: number[]'], needsWindow: true },
    { name: 'automation/delay_book_reads', args: ['ms: u64 <= 600000'], needsWindow: true },
    { name: 'automation/delay_tasks', args: ['command: string', 'ms: u64 <= 4294967295'], needsWindow: true },
  ],

  // Host → page events, delivered through the page's dispatcher.
  events: {
    open_files: 'open-files',
    drag_drop: 'shell:drag-drop',
    touchpad_pinch: 'shell:touchpad-pinch',
  },
  // The `kind` of a drag-drop event; only a drop carries `paths`.
  dragKinds: ['enter', 'over', 'leave', 'drop'],
  // The `phase` of a touchpad-pinch event.
  pinchPhases: ['begin', 'update', 'end', 'cancel'],

  // Failure texts of the host's commands that the page acts on, not only shows.
  failures: {
    // load_library: library.json holds bytes that are not UTF-8 text, so no library.
    library_not_utf8: 'stream did not contain valid UTF-8',
  },

  // Globals of the page's main frame that the shell installs.
  pageGlobals: {
    // The event dispatcher: listen(event, handler), setCloseHook(hook); the host calls emit and
    // requestClose.
    dispatcher: '__chaekpyeolchim',
    // The fast path for book bytes: (path, offset, length) → Promise<Uint8Array | null>.
    read_range: '__chaekpyeolchimReadRange',
    // The same read on the page's thread, automation only, for the benchmark.
    read_range_sync: '__chaekpyeolchimReadRangeSync',
  },
};
