import { beforeEach, describe, expect, it } from 'vitest';
import { GoToPage, pageRangeMessage, parsePageNumber } from './go-to-page';
import { READER_MARKUP } from './reader-markup';
import { keyOwnerPerTest } from '../test-key-owner';

const keys = keyOwnerPerTest();

describe('parsePageNumber', () => {
  it.each([
    ['7', 6],
    [' 12 ', 11],
    ['1', 0],
    ['400', 399],
    ['007', 6],
    ['１２', 11],
  ])('"%s" is page index %i of 400', (text, page) => {
    expect(parsePageNumber(text, 400)).toEqual({ page });
  });

  it.each(['0', '401', '', '  ', 'abc', '3.5', '-2', '+3', '1e2', '12쪽', '9999999999999999999999'])(
    '"%s" is no page of 400 and says which are',
    (text) => {
      expect(parsePageNumber(text, 400)).toEqual({ error: '1–400쪽 사이의 숫자로 입력해 주세요' });
    },
  );

  it('a book of one page says so', () => {
    expect(pageRangeMessage(1)).toBe('이 책은 1쪽뿐이에요');
    expect(parsePageNumber('2', 1)).toEqual({ error: '이 책은 1쪽뿐이에요' });
    expect(parsePageNumber('1', 1)).toEqual({ page: 0 });
  });
});

describe('GoToPage', () => {
  let wentTo: number[];
  let pageCount: number;

  function setUp() {
    document.body.innerHTML = READER_MARKUP;
    const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
    root.hidden = false;
    const goToPage = new GoToPage(root, keys(), { pageCount: () => pageCount, shownPage: () => 7, goToPage: (page) => void wentTo.push(page) });
    const $ = <T extends HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
    const label = $<HTMLButtonElement>('[data-page-label]');
    const field = $<HTMLInputElement>('[data-go-to-page-field]');
    const error = $('[data-go-to-page-error]');
    const key = (code: string) => {
      const event = new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true });
      field.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const type = (text: string) => {
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const state = () => ({
      label: !label.hidden,
      field: field.hidden ? null : field.value,
      error: error.hidden ? null : error.textContent,
      focus: document.activeElement === field ? 'field' : document.activeElement === label ? 'label' : 'other',
    });
    return { goToPage, label, field, key, type, state };
  }

  beforeEach(() => {
    wentTo = [];
    pageCount = 400;
  });

  it('a click on the label puts the field in its place with the shown page selected', () => {
    const ui = setUp();
    ui.label.click();
    expect(ui.state()).toEqual({ label: false, field: '8', error: null, focus: 'field' });
    expect([ui.field.selectionStart, ui.field.selectionEnd]).toEqual([0, 1]);
  });

  it('Enter goes to the typed page and puts the label back, focused', () => {
    const ui = setUp();
    ui.goToPage.open();
    ui.type('120');
    expect(ui.key('Enter')).toBe(true);
    expect(wentTo).toEqual([119]);
    expect(ui.state()).toEqual({ label: true, field: null, error: null, focus: 'label' });
  });

  it('a page the book does not have is said in place; the field stays until typing again', () => {
    const ui = setUp();
    ui.goToPage.open();
    ui.type('401');
    ui.key('Enter');
    expect(wentTo).toEqual([]);
    expect(ui.state()).toEqual({ label: false, field: '401', error: '1–400쪽 사이의 숫자로 입력해 주세요', focus: 'field' });
    expect(ui.field.getAttribute('aria-invalid')).toBe('true');
    ui.type('4');
    expect(ui.state().error).toBeNull();
    ui.key('Enter');
    expect(wentTo).toEqual([3]);
  });

  it.each([
    ['Escape', (ui: ReturnType<typeof setUp>) => ui.key('Escape'), 'label'],
    ['the focus leaving', (ui: ReturnType<typeof setUp>) => ui.field.blur(), 'other'],
  ])('%s cancels: the label is back and nothing moves', (_name, cancel, focus) => {
    const ui = setUp();
    ui.goToPage.open();
    ui.type('12');
    cancel(ui);
    expect(wentTo).toEqual([]);
    expect(ui.state()).toEqual({ label: true, field: null, error: null, focus });
  });

  it('keeps other keys to the field and lets them through', () => {
    const ui = setUp();
    ui.goToPage.open();
    expect(ui.key('Digit5')).toBe(false);
    expect(ui.key('ArrowLeft')).toBe(false);
    expect(ui.goToPage.isOpen()).toBe(true);
  });

  it('does not open without a book', () => {
    pageCount = 0;
    const ui = setUp();
    ui.label.click();
    expect(ui.state()).toEqual({ label: true, field: null, error: null, focus: 'other' });
  });
});
