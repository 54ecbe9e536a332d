import { beforeEach, describe, expect, it } from 'vitest';
import { type ElementKind, errorText, requireElement } from './dom';

describe('requireElement', () => {
  let scope: HTMLElement;

  beforeEach(() => {
    scope = document.createElement('div');
    scope.innerHTML = `
      <section data-shelf><p data-first>one</p><p data-second>two</p></section>
      <button data-button>b</button>
      <dialog data-dialog></dialog>
      <canvas data-canvas></canvas>
      <input data-slider type="range">
      <input data-text type="text">`;
  });

  it.each<[string, ElementKind, string]>([
    ['[data-shelf]', 'element', 'SECTION'],
    ['[data-button]', 'button', 'BUTTON'],
    ['[data-button]', 'element', 'BUTTON'],
    ['[data-dialog]', 'dialog', 'DIALOG'],
    ['[data-canvas]', 'canvas', 'CANVAS'],
    ['[data-slider]', 'slider', 'INPUT'],
    ['[data-text]', 'field', 'INPUT'],
  ])('finds %s as %s', (selector, kind, tagName) => {
    expect(requireElement(scope, selector, kind).tagName).toBe(tagName);
  });

  it('gives the first match inside the scope only', () => {
    expect(requireElement(scope, 'p').textContent).toBe('one');
    const outside = document.createElement('aside');
    outside.dataset.outside = '';
    document.body.append(outside);
    expect(() => requireElement(scope, '[data-outside]')).toThrow('화면 요소가 없습니다: [data-outside]');
    outside.remove();
  });

  it.each<[string, ElementKind]>([
    ['[data-missing]', 'element'],
    ['[data-shelf]', 'button'],
    ['[data-button]', 'dialog'],
    ['[data-dialog]', 'canvas'],
    ['[data-text]', 'slider'],
    ['[data-canvas]', 'slider'],
    ['[data-slider]', 'field'],
  ])('fails for %s wanted as %s, naming the selector as written', (selector, kind) => {
    expect(() => requireElement(scope, selector, kind)).toThrow(new Error(`화면 요소가 없습니다: ${selector}`));
  });
});

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['an error', new Error('디스크가 가득 찼습니다'), '디스크가 가득 찼습니다'],
    ['an error subclass', new TypeError('bad'), 'bad'],
    ['a string', '파일이 아닙니다: /a.pdf', '파일이 아닙니다: /a.pdf'],
    ['an empty string', '', ''],
    ['a number', 42, '알 수 없는 오류'],
    ['null', null, '알 수 없는 오류'],
    ['undefined', undefined, '알 수 없는 오류'],
    ['an object with a message', { message: 'x' }, '알 수 없는 오류'],
  ])('turns %s into its text', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
