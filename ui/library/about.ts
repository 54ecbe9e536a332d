// The about dialog: version, the maker's two pages opened in the browser, and the notices of the
// third-party software the application ships, read afresh each time their box is opened.
import { errorText, requireElement } from '../dom';

export const NOTICES_PATH = '/THIRD-PARTY-NOTICES.txt';

/** What the dialog asks of the outside world; the app passes the bridge and the page's fetch. */
export interface AboutHost {
  appVersion(): Promise<string>;
  openLink(url: string): Promise<void>;
  fetchText(path: string): Promise<string>;
}

/** Reads a packaged file past every cache; a reply other than 2xx is a failure. */
export async function fetchPackagedText(path: string): Promise<string> {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.text();
}

/** Wires the dialog (`data-about`) and its opening button (`data-about-open`) found in `scope`. */
export function installAboutDialog(scope: ParentNode, host: AboutHost): void {
  const dialog = requireElement(scope, '[data-about]', 'dialog');
  const open = requireElement(scope, '[data-about-open]', 'button');
  const version = requireElement(dialog, '[data-version]');
  const notices = requireElement(dialog, '[data-licenses]');
  const noticesOpen = requireElement(dialog, '[data-licenses-open]', 'button');
  const close = requireElement(dialog, '[data-about-close]', 'button');

  open.addEventListener('click', () => {
    if (!dialog.open) dialog.showModal();
    host.appVersion().then(
      (value) => (version.textContent = `버전 ${value}`),
      (error: unknown) => console.warn('버전을 알아내지 못했습니다', error),
    );
  });
  for (const link of dialog.querySelectorAll<HTMLElement>('[data-link]')) {
    link.addEventListener('click', () => {
      const url = link.dataset.link ?? '';
      host.openLink(url).catch((error: unknown) => console.warn('주소를 열지 못했습니다', url, error));
    });
  }
  // Each opening reads the file anew; a click while a read is under way waits for it.
  let reading: Promise<void> | null = null;
  noticesOpen.addEventListener('click', () => {
    if (reading) return;
    if (!notices.hidden) {
      notices.hidden = true;
      return;
    }
    reading = host
      .fetchText(NOTICES_PATH)
      .then(
        (text) => (notices.textContent = text),
        (error: unknown) => (notices.textContent = `고지 파일을 읽지 못했어요: ${errorText(error)}`),
      )
      .then(() => {
        notices.hidden = false;
        reading = null;
      });
  });
  close.addEventListener('click', () => dialog.close());
}
