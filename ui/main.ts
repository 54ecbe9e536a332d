// Entry of the UI page. Until the application controller takes over, the page opens the first file
// handed to the application (command line or a later launch) straight in the reader.
import * as bridge from './bridge';
import { errorText, requireElement } from './dom';
import { startLibraryPreview } from './library/preview';
import { LibraryStore } from './library/store';
import { OpenBookCache } from './reader/open-book-cache';
import { closePdf, openPdf, renderPageBitmap } from './reader/pdf';
import { ReaderView } from './reader/reader';

async function start(): Promise<void> {
  const store = new LibraryStore(bridge);
  await store.load();
  const books = new OpenBookCache((path) => openPdf(bridge, path), closePdf);
  const reader: ReaderView = new ReaderView({
    root: requireElement(document, '[data-view="reader"]'),
    store,
    openBook: (path) => books.open(path),
    onBack: () => reader.close(),
    renderPage: renderPageBitmap,
    window: { setTitle: bridge.setWindowTitle, isFullscreen: bridge.isFullscreen, setFullscreen: bridge.setFullscreen },
  });
  startLibraryPreview(store, (path) => reader.open(path));
  const openPendingFiles = async () => {
    const [first] = store.add(await bridge.takePendingFiles());
    if (first) await reader.open(first.path);
  };
  bridge.listen('open-files', () => void openPendingFiles());
  bridge.onCloseRequested(() => store.flush());
  document.body.dataset.ready = 'true';
  await openPendingFiles();
}

start().catch((error: unknown) => {
  console.error('책펼침을 시작하지 못했습니다', error);
  document.body.replaceChildren(`책펼침을 시작하지 못했어요: ${errorText(error)}`);
});
