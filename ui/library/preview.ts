// Stand-in wiring of the library screen until the application controller takes over: the screen is
// shown whenever the reader view is not, opens books in the reader and removes them from the store.
import * as bridge from '../bridge';
import { requireElement } from '../dom';
import { closePdf, openPdf, renderCoverJpeg } from '../reader/pdf';
import { CoverCache } from './covers';
import { LibraryScreen } from './screen';
import type { LibraryStore } from './store';

export function startLibraryPreview(store: LibraryStore, openInReader: (path: string) => Promise<void>): LibraryScreen {
  const readerView = requireElement(document, '[data-view="reader"]');
  let screen: LibraryScreen | undefined;
  const covers = new CoverCache(store, (path) => screen?.updateCover(path), {
    fileInfo: bridge.fileInfo,
    loadCover: bridge.loadCover,
    saveCover: bridge.saveCover,
    openPdf: (path) => openPdf(bridge, path),
    renderCoverJpeg,
    closePdf,
  });
  const openBook = async (path: string) => {
    try {
      await bridge.fileInfo(path);
    } catch {
      covers.forget(path);
      screen?.render();
      return;
    }
    screen?.hide();
    await openInReader(path);
  };
  const shown = new LibraryScreen({
    root: requireElement(document, '[data-view="library"]'),
    store,
    covers,
    onOpen: (path) => void openBook(path),
    onRemove: (path) => void store.remove(path),
  });
  screen = shown;
  const follow = () => (readerView.hidden ? shown.show() : shown.hide());
  new MutationObserver(follow).observe(readerView, { attributes: true, attributeFilter: ['hidden'] });
  follow();
  return shown;
}
