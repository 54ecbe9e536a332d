import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { type AboutHost, NOTICES_PATH, installAboutDialog } from './about';

// The about dialog and its opening button exactly as the page ships them.
const PAGE = readFileSync('ui/index.html', 'utf8');
const MARKUP = [/<button[^>]*data-about-open[\s\S]*?<\/button>/, /<dialog class="about"[\s\S]*?<\/dialog>/]
  .map((pattern) => PAGE.match(pattern)![0])
  .join('');

class FakeHost implements AboutHost {
  version: Promise<string> = Promise.resolve('1.0.0');
  notices: string | Error = 'PDF.js — Apache-2.0';
  opened: string[] = [];
  reads: string[] = [];
  appVersion() {
    return this.version;
  }
  async openLink(url: string) {
    this.opened.push(url);
  }
  async fetchText(path: string) {
    this.reads.push(path);
    if (this.notices instanceof Error) throw this.notices;
    return this.notices;
  }
}

const q = <T extends HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('about dialog', () => {
  let host: FakeHost;
  beforeEach(() => {
    document.body.innerHTML = MARKUP;
    host = new FakeHost();
    installAboutDialog(document, host);
  });

  it('opens at once and fills in the version when it arrives', async () => {
    let answer!: (version: string) => void;
    host.version = new Promise((resolve) => (answer = resolve));
    q('[data-about-open]').click();
    expect([q<HTMLDialogElement>('[data-about]').open, q('[data-version]').textContent]).toEqual([true, '']);
    answer('1.0.0');
    await settle();
    expect(q('[data-version]').textContent).toBe('버전 1.0.0');
  });

  it('a failed version request leaves the line as it was', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    q('[data-version]').textContent = '버전 1.0.0';
    host.version = Promise.reject('shell/version: 실패');
    q('[data-about-open]').click();
    await settle();
    expect(q('[data-version]').textContent).toBe('버전 1.0.0');
  });

  it('the two links open their addresses in the browser', async () => {
    const links = [...document.querySelectorAll<HTMLElement>('[data-about] [data-link]')];
    expect(links.map((link) => link.textContent)).toEqual(['책펼침 홈페이지', '고객지원']);
    for (const link of links) link.click();
    await settle();
    expect(host.opened).toEqual(['https://chaekpyeolchim.app/', 'https://chaekpyeolchim.app/support']);
  });

  it('the notices are read each time their box opens, and hidden in between', async () => {
    const toggle = q('[data-licenses-open]');
    const box = q('[data-licenses]');
    expect(box.hidden).toBe(true);
    toggle.click();
    await settle();
    expect([box.hidden, box.textContent]).toEqual([false, 'PDF.js — Apache-2.0']);
    toggle.click();
    expect(box.hidden).toBe(true);
    host.notices = new Error('HTTP 404');
    toggle.click();
    await settle();
    expect([box.hidden, box.textContent]).toEqual([false, '고지 파일을 읽지 못했어요: HTTP 404']);
    expect(host.reads).toEqual([NOTICES_PATH, NOTICES_PATH]);
  });

  it('닫기 closes the dialog', () => {
    q('[data-about-open]').click();
    q('[data-about-close]').click();
    expect(q<HTMLDialogElement>('[data-about]').open).toBe(false);
  });
});
