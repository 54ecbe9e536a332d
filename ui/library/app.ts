// AppController: what the application does between its screens and the outside world. Books come in
// from the dialogs, drops and files the system hands over; the first of them may open in the reader,
// the others end in a toast. Opening checks the file first; removal offers an undo while its toast
// is up. The parts are built and wired by the page's entry (main.ts).
import type { FileInfo } from '../bridge';
import { errorText } from '../dom';
import type { LibraryStore, LibraryTrouble } from './store';
import type { ToastAction } from './toast';
import './app.css';

export const MISSING_FILE_MESSAGE = '파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.';
export const NO_PDF_MESSAGE = 'PDF를 찾지 못했어요';
export const ALREADY_IN_LIBRARY_MESSAGE = '이미 서재에 있는 책이에요';
export const UNDO_LABEL = '되돌리기';
export const START_FAILED_LOG = '책펼침을 시작하지 못했습니다';
export const LIBRARY_UNREADABLE_MESSAGE = '서재 파일을 읽지 못했어요. 이번에 바꾸는 내용은 저장되지 않아요.';
export const LIBRARY_UNSAVED_MESSAGE = '서재를 저장하지 못했어요. 바꾼 내용이 다음에 열 때 없을 수 있어요.';
/** How long a closing window stays to show that its last save failed (the host waits up to 5 s). */
export const CLOSE_NOTICE_MS = 2500;

/** The host calls the controller makes; the page passes the bridge. */
export interface AppHost {
  fileInfo(path: string): Promise<FileInfo>;
  listPdfs(directory: string): Promise<string[]>;
  takePendingFiles(): Promise<string[]>;
  openFilesDialog(): Promise<string[] | null>;
  openFolderDialog(): Promise<string | null>;
}

export interface AppParts {
  host: AppHost;
  store: Pick<LibraryStore, 'books' | 'add' | 'remove' | 'restore' | 'flush'>;
  /** The open-document cache. */
  books: { forget(path: string): void };
  /** Covers are not made while the reader shows a book. */
  covers: { forget(path: string): void; pause(): void; resume(): void };
  reader: { open(path: string): Promise<void>; close(): void; isActive(): boolean };
  screen: { show(): void; hide(): void; render(): void };
  toast: { show(text: string, action?: ToastAction): void };
}

export function addedMessage(count: number): string {
  return `${count}권을 서재에 넣었어요`;
}

export function removedMessage(title: string): string {
  return `서재에서 뺐어요 — ${title}`;
}

/** A path taken as a PDF by its name alone, without looking at the disk. */
export function isPdfName(path: string): boolean {
  return /\.pdf$/i.test(path);
}

export class AppController {
  readonly #parts: AppParts;

  constructor(parts: AppParts) {
    this.#parts = parts;
  }

  /** Opens a book in the reader after checking that its file is still there. */
  async tryOpenBook(path: string): Promise<void> {
    const { host, covers, books, screen, toast, reader } = this.#parts;
    try {
      await host.fileInfo(path);
    } catch {
      // Gone: the screen resolves the cover again, which then shows the card as missing.
      covers.forget(path);
      books.forget(path);
      screen.render();
      toast.show(MISSING_FILE_MESSAGE);
      return;
    }
    screen.hide();
    covers.pause();
    await reader.open(path);
  }

  /** Takes the book out of the library (never its file), with an undo while the toast is up. */
  removeWithUndo(path: string): void {
    const { store, books, toast } = this.#parts;
    const removed = store.remove(path);
    if (removed === undefined) return;
    // The cover stays cached, so that an undo shows it at once.
    books.forget(path);
    toast.show(removedMessage(removed.book.title), { label: UNDO_LABEL, onClick: () => store.restore(removed) });
  }

  backToLibrary(): void {
    this.#parts.reader.close();
    this.#parts.covers.resume();
    this.#parts.screen.show();
  }

  /** Tells the user that the library file could not be read, or that saving it fails. */
  reportLibraryTrouble(trouble: LibraryTrouble): void {
    this.#parts.toast.show(trouble === 'unreadable' ? LIBRARY_UNREADABLE_MESSAGE : LIBRARY_UNSAVED_MESSAGE);
  }

  /** The close hook: writes the library's last change; if that fails, says so before the window goes. */
  async beforeClose(): Promise<void> {
    if (await this.#parts.store.flush()) return;
    this.reportLibraryTrouble('unsaved');
    await new Promise((resolve) => setTimeout(resolve, CLOSE_NOTICE_MS));
  }

  /**
   * Adds the PDFs the paths name (folders are scanned) and opens the first when it is the only one
   * or `openSingle` is set; otherwise says how many came in.
   */
  async addPaths(paths: readonly string[], openSingle = false): Promise<void> {
    const { store, covers, toast, reader } = this.#parts;
    const taken: string[] = [];
    for (const path of paths) taken.push(...(await this.#pdfsOf(path)));
    if (taken.length === 0) {
      toast.show(NO_PDF_MESSAGE);
      return;
    }
    const countBefore = store.books().length;
    // A file added again may have changed: its cover is made afresh. Forgotten before the add, so
    // that the screen's redraw during the add already starts the fresh one.
    for (const path of taken) covers.forget(path);
    const records = store.add(taken);
    if (records.length > 0 && (openSingle || records.length === 1)) {
      await this.tryOpenBook(records[0].path);
      return;
    }
    const grown = store.books().length - countBefore;
    toast.show(grown > 0 ? addedMessage(grown) : ALREADY_IN_LIBRARY_MESSAGE);
    if (reader.isActive()) this.backToLibrary();
  }

  /**
   * The PDFs one dropped or chosen path stands for. A file named like a PDF is taken without a scan;
   * anything else is scanned as a folder (a folder named like a PDF too). A PDF name that is neither
   * is still taken, and shows as missing; any other path that cannot be scanned gives nothing.
   */
  async #pdfsOf(path: string): Promise<string[]> {
    const { host } = this.#parts;
    const pdfName = isPdfName(path);
    if (pdfName) {
      try {
        await host.fileInfo(path);
        return [path];
      } catch {
        // Not a file: perhaps a folder.
      }
    }
    try {
      return await host.listPdfs(path);
    } catch {
      return pdfName ? [path] : [];
    }
  }

  async chooseFiles(): Promise<void> {
    let paths: string[] | null;
    try {
      paths = await this.#parts.host.openFilesDialog();
    } catch (error) {
      console.error('파일 선택 창을 열지 못했습니다', error);
      return;
    }
    if (paths && paths.length > 0) await this.addPaths(paths);
  }

  async chooseFolder(): Promise<void> {
    let folder: string | null;
    try {
      folder = await this.#parts.host.openFolderDialog();
    } catch (error) {
      console.error('폴더 선택 창을 열지 못했습니다', error);
      return;
    }
    if (folder !== null) await this.addPaths([folder]);
  }

  /** Collects the files the system handed to the application; the first of them opens. */
  async collectPendingFiles(): Promise<void> {
    let paths: string[];
    try {
      paths = await this.#parts.host.takePendingFiles();
    } catch (error) {
      console.error('넘겨받은 파일을 가져오지 못했습니다', error);
      return;
    }
    if (paths.length > 0) await this.addPaths(paths, true);
  }
}

/** Replaces the whole page with the one line that says why the application could not start. */
export function showStartFailure(body: HTMLElement, error: unknown): void {
  console.error(START_FAILED_LOG, error);
  body.replaceChildren(`책펼침을 시작하지 못했어요: ${errorText(error)}`);
}
