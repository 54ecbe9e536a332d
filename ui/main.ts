// Entry of the UI page: builds every part in a fixed order, wires them to each other and to the
// host, shows the library and collects the files handed over before the page was ready. Any
// failure on the way replaces the page with one line that says why.
import * as bridge from './bridge';
import { requireElement } from './dom';
import { fetchPackagedText, installAboutDialog } from './library/about';
import { AppController, showStartFailure } from './library/app';
import { CoverCache, objectUrlImages } from './library/covers';
import { LibraryScreen } from './library/screen';
import { ShelfFinder } from './library/shelf-finder';
import { LibraryStore } from './library/store';
import { Toast } from './library/toast';
import { KeyOwner } from './key-owner';
import { WindowCalm } from './library/window-calm';
import { installWindowKeys } from './library/window-keys';
import { OpenBookCache, type OpenedBook } from './pdf';
import { pageTextReader } from './pdf/page-text';
import { closePdf, openPdf } from './pdf/pdfjs';
import { pagePictures } from './pdf/render-page';
import { ReaderView } from './reader/reader';

/** Books kept open after reading, so that going back into one does not parse it anew. */
const READ_BOOKS_KEPT_OPEN = 3;

async function start(): Promise<void> {
  const store = new LibraryStore(bridge);
  await store.load();

  // A scanned page that is one JPEG over the whole page is made from that JPEG alone; every other
  // page of the page overview is drawn by a second opening of the book whose pages PDF.js draws in
  // its renderer worker, so that the grid scrolls on while they are made. The renderer worker serves
  // one document at a time (covers need it too), so the overview keeps one such opening, and it goes
  // with its book when the book leaves the books kept open for reading.
  const thumbnailBooks = new OpenBookCache((path) => openPdf(bridge, path, 'renderer-worker'), closePdf, 1);
  const closeBook = (book: OpenedBook) => {
    thumbnailBooks.forget(book.path);
    return closePdf(book);
  };
  const books = new OpenBookCache((path) => openPdf(bridge, path), closeBook, READ_BOOKS_KEPT_OPEN);
  const pictures = pagePictures(bridge);
  const toast = new Toast(document);

  const libraryView = requireElement(document, '[data-view="library"]');
  const readerView = requireElement(document, '[data-view="reader"]');
  const dropOverlay = requireElement(document, '[data-drop-overlay]');

  // Callbacks below reach the screen and the controller, which exist before any of them can run
  // (covers report only after an asynchronous step; the screen and reader call back on user input).
  let screen: LibraryScreen | undefined;
  let app: AppController | undefined;
  // Covers are made while the window's frames come on time and the user leaves the input alone.
  const calm = new WindowCalm();
  calm.watchInput(window);
  const covers = new CoverCache(
    store,
    (path) => screen?.updateCover(path),
    { fileInfo: bridge.fileInfo, loadCover: bridge.loadCover, saveCover: bridge.saveCover, makeCover: pictures.cover },
    objectUrlImages,
    console,
    () => calm.whenCalm(),
  );

  const keys = new KeyOwner(window);
  const renderThumbnail = pictures.thumbnail((book) => thumbnailBooks.open(book.path));
  const reader = new ReaderView({
    root: readerView,
    store,
    openBook: (path) => books.open(path),
    onBack: () => app?.backToLibrary(),
    renderPage: pictures.page,
    renderThumbnail,
    readPageText: pageTextReader(bridge),
    window: { setTitle: bridge.setWindowTitle, isFullscreen: bridge.isFullscreen, setFullscreen: bridge.setFullscreen },
    keys,
  });

  const shelf = new ShelfFinder({ root: libraryView, store, keys, onChange: () => screen?.showChoice() });
  screen = new LibraryScreen({
    root: libraryView,
    store,
    covers,
    onOpen: (path) => void app?.tryOpenBook(path),
    onRemove: (path) => app?.removeWithUndo(path),
    shelf,
  });
  const controller = new AppController({ host: bridge, store, books, covers, reader, screen, toast });
  app = controller;
  store.watchTrouble((trouble) => controller.reportLibraryTrouble(trouble));

  for (const button of document.querySelectorAll('[data-add-files]')) {
    button.addEventListener('click', () => void controller.chooseFiles());
  }
  for (const button of document.querySelectorAll('[data-add-folder]')) {
    button.addEventListener('click', () => void controller.chooseFolder());
  }

  installAboutDialog(document, { appVersion: bridge.appVersion, openLink: bridge.openLink, fetchText: fetchPackagedText });

  installWindowKeys(window, keys, {
    onOpenShortcut: () => {
      if (!reader.isActive()) void controller.chooseFiles();
    },
  });

  bridge.onDragDrop((event) => {
    dropOverlay.hidden = event.kind === 'leave' || event.kind === 'drop';
    if (event.kind === 'drop') void controller.addPaths(event.paths);
  });

  // A pinch zooms the open book; the shell never lets it magnify the page.
  bridge.onTouchpadPinch((pinch) => {
    if (reader.isActive() && !reader.isCovered()) reader.zoom.handlePinch(pinch);
  });

  bridge.listen('open-files', () => void controller.collectPendingFiles());

  bridge.onCloseRequested(() => controller.beforeClose());

  screen.show();
  await controller.collectPendingFiles();
}

start().catch((error: unknown) => showStartFailure(document.body, error));
