import { beforeEach, describe, expect, it } from 'vitest';
import type { ContentsEntry } from '../pdf';
import { Contents, entryAt } from './contents';
import { READER_MARKUP } from './reader-markup';
import { keyOwnerPerTest } from '../test-key-owner';

const keys = keyOwnerPerTest();

const entry = (title: string, page: number | null, items: ContentsEntry[] = []): ContentsEntry => ({ title, page, items });

describe('entryAt', () => {
  const contents = [
    entry('머리말', 2),
    entry('1장', 4, [entry('1.1', 4), entry('1.2', 8), entry('링크', null)]),
    entry('2장', 12),
  ];
  it.each([
    [0, null],
    [2, '머리말'],
    [4, '1.1'],
    [7, '1.1'],
    [8, '1.2'],
    [11, '1.2'],
    [12, '2장'],
    [19, '2장'],
  ])('on page index %i the entry is %s', (page, title) => {
    expect(entryAt(contents, page)?.title ?? null).toBe(title);
  });
});

describe('Contents', () => {
  let wentTo: number[];
  let shownPage: number;
  const contents = [
    entry('1장', 0, [entry('1.1', 1), entry('링크', null), entry('1.2', 5)]),
    entry('2장', 9),
  ];

  function setUp() {
    document.body.innerHTML = READER_MARKUP;
    const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
    root.hidden = false;
    const view = new Contents(root, keys(), { shownPage: () => shownPage, goToPage: (page) => void wentTo.push(page) });
    const $ = <T extends HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
    const control = $('[data-contents]');
    const button = $<HTMLButtonElement>('[data-contents-button]');
    const panel = $('[data-contents-panel]');
    const entries = () => [...panel.querySelectorAll<HTMLButtonElement>('.contents-entry')];
    const entryNamed = (title: string) => entries().find((b) => b.querySelector('.contents-title')!.textContent === title)!;
    const key = (code: string) => {
      const event = new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true });
      (document.activeElement ?? panel).dispatchEvent(event);
    };
    const focused = () => (document.activeElement === button ? 'button' : document.activeElement?.querySelector('.contents-title')?.textContent);
    const current = () => entries().filter((b) => b.getAttribute('aria-current') === 'true').map((b) => b.querySelector('.contents-title')!.textContent);
    return { view, control, button, panel, entries, entryNamed, key, focused, current };
  }

  beforeEach(() => {
    wentTo = [];
    shownPage = 0;
  });

  it('makes a long list a task at a time, the first entries at once, and stops when another is shown', async () => {
    const ui = setUp();
    const long = Array.from({ length: 150 }, (_, i) => entry(`${i + 1}장`, i, [entry(`${i + 1}.1`, i)]));
    const tasks = () => new Promise((resolve) => setTimeout(resolve, 20));
    ui.view.show(long);
    expect(ui.entries()).toHaveLength(200);
    await tasks();
    expect(ui.entries().slice(0, 3).map((b) => b.querySelector('.contents-title')!.textContent)).toEqual(['1장', '1.1', '2장']);
    expect(ui.entries()).toHaveLength(300);
    ui.view.show(long);
    ui.view.show(contents);
    await tasks();
    expect(ui.entries()).toHaveLength(5);
  }, 20_000);

  it('a book without contents has no control', () => {
    const ui = setUp();
    ui.view.show([]);
    expect(ui.control.hidden).toBe(true);
    ui.view.toggle();
    expect(ui.panel.hidden).toBe(true);
  });

  it('lists the entries nested, with their page numbers, an entry without a page disabled', () => {
    const ui = setUp();
    ui.view.show(contents);
    expect(ui.control.hidden).toBe(false);
    expect(ui.panel.hidden).toBe(true);
    const rows = ui.entries().map((b) => ({
      title: b.querySelector('.contents-title')!.textContent,
      page: b.querySelector('.contents-page')!.textContent,
      depth: Number(b.closest('li')!.parentElement!.closest('li') !== null),
      disabled: b.disabled,
    }));
    expect(rows).toEqual([
      { title: '1장', page: '1', depth: 0, disabled: false },
      { title: '1.1', page: '2', depth: 1, disabled: false },
      { title: '링크', page: '', depth: 1, disabled: true },
      { title: '1.2', page: '6', depth: 1, disabled: false },
      { title: '2장', page: '10', depth: 0, disabled: false },
    ]);
  });

  it('opens with the entry of the reading position marked and focused', () => {
    const ui = setUp();
    ui.view.show(contents);
    shownPage = 6;
    ui.button.click();
    expect(ui.panel.hidden).toBe(false);
    expect(ui.button.getAttribute('aria-expanded')).toBe('true');
    expect(ui.current()).toEqual(['1.2']);
    expect(ui.focused()).toBe('1.2');
  });

  it('arrow keys, Home and End move over the entries that lead somewhere', () => {
    const ui = setUp();
    ui.view.show(contents);
    shownPage = 1;
    ui.view.open();
    const seen = ['ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'End', 'ArrowDown', 'Home'].map((code) => {
      ui.key(code);
      return ui.focused();
    });
    expect(seen).toEqual(['1.2', '2장', '1.2', '1.1', '1장', '2장', '2장', '1장']);
  });

  it('choosing an entry goes to its page and closes the list', () => {
    const ui = setUp();
    ui.view.show(contents);
    ui.button.click();
    ui.entryNamed('1.2').click();
    expect(wentTo).toEqual([5]);
    expect(ui.panel.hidden).toBe(true);
    expect(ui.focused()).toBe('button');
    ui.view.open();
    ui.entryNamed('링크').click();
    expect(wentTo).toEqual([5]);
  });

  it.each([
    ['Escape', (ui: ReturnType<typeof setUp>) => ui.key('Escape'), 'button'],
    ['T', (ui: ReturnType<typeof setUp>) => ui.key('KeyT'), 'button'],
    ['the control', (ui: ReturnType<typeof setUp>) => ui.button.click(), 'button'],
    ['a press elsewhere', () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })), '1장'],
  ])('%s closes the list without going anywhere', (_name, close, focus) => {
    const ui = setUp();
    ui.view.show(contents);
    ui.view.open();
    close(ui);
    expect(ui.panel.hidden).toBe(true);
    expect(ui.button.getAttribute('aria-expanded')).toBe('false');
    expect(wentTo).toEqual([]);
    expect(ui.focused()).toBe(focus);
  });

  it('another book replaces the list; hiding takes the control away', () => {
    const ui = setUp();
    ui.view.show(contents);
    ui.view.open();
    ui.view.show([entry('서문', 0)]);
    expect(ui.panel.hidden).toBe(true);
    expect(ui.entries()).toHaveLength(1);
    ui.view.hide();
    expect(ui.control.hidden).toBe(true);
    expect(ui.entries()).toHaveLength(0);
  });
});
