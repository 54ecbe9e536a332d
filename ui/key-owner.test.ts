import { describe, expect, it } from 'vitest';
import type { Surface } from './key-owner';
import { keyOwnerPerTest } from './test-key-owner';

const keys = keyOwnerPerTest();

// Surfaces that record what reached them: `takes` are the codes each uses up; with `light`, a press
// outside closes it (dismiss).
function fakeSurface(name: string, log: string[], { takes = [] as string[], light = false } = {}) {
  const element = document.querySelector(`[data-surface="${name}"]`)!;
  const surface: Surface = {
    contains: (node) => element.contains(node),
    onKey: (event) => {
      log.push(`${name} ${event.code}`);
      return takes.includes(event.code);
    },
    ...(light ? { dismiss: () => (log.push(`${name} dismissed`), keys().closed(surface)) } : {}),
  };
  return surface;
}

function setUp() {
  document.body.innerHTML = `
    <div data-surface="grid"><div tabindex="-1" data-cell></div></div>
    <div data-surface="menu"><button data-item>항목</button></div>
    <div data-surface="field"><input type="text" data-field /></div>
    <button data-bar-button aria-haspopup="menu">보기</button>
    <button data-mouse-button>표지</button>
    <div data-book></div>`;
  const log: string[] = [];
  keys().addScreenKeys((event) => (log.push(`screen ${event.code}`), event.code === 'Space' || event.code === 'ArrowRight'));
  keys().addWindowKeys((event) => (log.push(`window ${event.code}`), event.code === 'F11'));
  const surfaces = {
    grid: fakeSurface('grid', log, { takes: ['ArrowRight', 'Enter', 'Space', 'Escape'] }),
    menu: fakeSurface('menu', log, { takes: ['ArrowDown', 'Escape'], light: true }),
    field: fakeSurface('field', log, { takes: ['Enter', 'Escape'], light: true }),
  };
  // A button a click left focused: not :focus-visible, as WebKit has it (the test DOM matches any focus).
  const mouseButton = document.querySelector<HTMLButtonElement>('[data-mouse-button]')!;
  const matches = mouseButton.matches.bind(mouseButton);
  mouseButton.matches = (selector: string) => selector !== ':focus-visible' && matches(selector);
  for (const button of document.querySelectorAll('button')) button.addEventListener('click', () => log.push(`click ${button.textContent}`));
  document.querySelector('[data-book]')!.addEventListener('click', () => log.push('click book'));
  return { log, surfaces, at: (selector: string) => document.querySelector<HTMLElement>(selector)! };
}

function press(target: Element, code: string, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent('keydown', { code, key: code, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

type Open = Array<'grid' | 'menu' | 'field'>;

describe('KeyOwner keys', () => {
  it.each<{ name: string; open: Open; on: string; code: string; init?: KeyboardEventInit; log: string[]; used: boolean }>([
    { name: 'no surface: the screen gets the key', open: [], on: '[data-book]', code: 'ArrowRight', log: ['screen ArrowRight'], used: true },
    { name: 'no surface: a key the screen leaves goes to the window', open: [], on: '[data-book]', code: 'F11', log: ['screen F11', 'window F11'], used: true },
    { name: 'the grid takes its key; the screen under it gets nothing', open: ['grid'], on: '[data-cell]', code: 'ArrowRight', log: ['grid ArrowRight'], used: true },
    { name: 'a key the grid leaves does not reach the screen', open: ['grid'], on: '[data-cell]', code: 'KeyG', log: ['grid KeyG', 'window KeyG'], used: false },
    { name: 'the window keys act whatever is open', open: ['grid', 'menu'], on: '[data-item]', code: 'F11', log: ['menu F11', 'window F11'], used: true },
    { name: 'the last opened owns the keys', open: ['grid', 'menu'], on: '[data-item]', code: 'ArrowDown', log: ['menu ArrowDown'], used: true },
    { name: 'Escape closes the one opened last', open: ['grid', 'field'], on: '[data-field]', code: 'Escape', log: ['field Escape'], used: true },
    { name: 'typing in a field is the field’s', open: ['grid', 'field'], on: '[data-field]', code: 'Digit9', init: { key: '9' }, log: [], used: false },
    { name: 'Space typed in a field is the field’s', open: ['field'], on: '[data-field]', code: 'Space', init: { key: ' ' }, log: [], used: false },
    { name: 'an input method composing in a field keeps Enter', open: ['field'], on: '[data-field]', code: 'Enter', init: { isComposing: true }, log: [], used: false },
    { name: 'Enter in a field goes to the field', open: ['grid', 'field'], on: '[data-field]', code: 'Enter', log: ['field Enter'], used: true },
    { name: 'Enter on a bar button over the grid presses the button', open: ['grid'], on: '[data-bar-button]', code: 'Enter', log: [], used: false },
    { name: 'Space on a button the keyboard reached presses it', open: ['grid'], on: '[data-bar-button]', code: 'Space', log: [], used: false },
    { name: '↓ on a menu’s button is the button’s', open: ['grid'], on: '[data-bar-button]', code: 'ArrowDown', log: [], used: false },
    { name: 'Space on a button a click left focused turns the page', open: [], on: '[data-mouse-button]', code: 'Space', log: ['screen Space'], used: true },
    { name: 'Space on an item of the open menu presses it', open: ['menu'], on: '[data-item]', code: 'Space', log: [], used: false },
    { name: 'Tab moves the focus whatever is open', open: ['grid'], on: '[data-cell]', code: 'Tab', log: [], used: false },
  ])('$name', ({ open, on, code, init, log: expected, used }) => {
    const { log, surfaces, at } = setUp();
    for (const name of open) keys().opened(surfaces[name]);
    at(on).focus();
    expect(press(at(on), code, init)).toBe(used);
    expect(log).toEqual(expected);
  });

  it('closing a surface hands the keys back to the one under it, then to the screen', () => {
    const { log, surfaces, at } = setUp();
    keys().opened(surfaces.grid);
    keys().opened(surfaces.menu);
    keys().closed(surfaces.menu);
    press(at('[data-cell]'), 'ArrowRight');
    keys().closed(surfaces.grid);
    press(at('[data-book]'), 'ArrowRight');
    expect(log).toEqual(['grid ArrowRight', 'screen ArrowRight']);
    expect(keys().isCovered()).toBe(false);
  });

  it('a surface opened again comes to the top', () => {
    const { log, surfaces, at } = setUp();
    keys().opened(surfaces.menu);
    keys().opened(surfaces.grid);
    keys().opened(surfaces.menu);
    keys().closed(surfaces.menu);
    press(at('[data-cell]'), 'Escape');
    expect(log).toEqual(['grid Escape']);
  });
});

function click(target: Element) {
  const events = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'].map((type) =>
    type.startsWith('pointer') ? new PointerEvent(type, { bubbles: true, cancelable: true }) : new MouseEvent(type, { bubbles: true, cancelable: true }),
  );
  for (const event of events) target.dispatchEvent(event);
  return events[0].defaultPrevented;
}

describe('KeyOwner presses', () => {
  it.each<{ name: string; open: Open; on: string; log: string[]; covered: boolean }>([
    { name: 'with nothing open a press acts', open: [], on: '[data-book]', log: ['click book'], covered: false },
    { name: 'a press outside the menu only closes it', open: ['menu'], on: '[data-book]', log: ['menu dismissed'], covered: false },
    { name: 'a press on another button only closes the menu', open: ['menu'], on: '[data-bar-button]', log: ['menu dismissed'], covered: false },
    { name: 'a press inside the menu acts', open: ['menu'], on: '[data-item]', log: ['click 항목'], covered: true },
    { name: 'a press beside the grid acts (the bar works over it)', open: ['grid'], on: '[data-bar-button]', log: ['click 보기'], covered: true },
    { name: 'a press on the grid under the field only closes the field', open: ['grid', 'field'], on: '[data-cell]', log: ['field dismissed'], covered: true },
  ])('$name', ({ open, on, log: expected, covered }) => {
    const { log, surfaces, at } = setUp();
    for (const name of open) keys().opened(surfaces[name]);
    click(at(on));
    expect(log).toEqual(expected);
    expect(keys().isCovered()).toBe(covered);
  });

  it('the press after a closing one acts again, and so does a click made by a key', () => {
    const { log, surfaces, at } = setUp();
    keys().opened(surfaces.menu);
    click(at('[data-book]'));
    at('[data-bar-button]').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    at('[data-bar-button]').dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    press(at('[data-mouse-button]'), 'Enter');
    at('[data-mouse-button]').click();
    click(at('[data-book]'));
    expect(log).toEqual(['menu dismissed', 'click 표지', 'click book']);
  });
});
