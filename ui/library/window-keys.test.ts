import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { KeyOwner } from '../key-owner';
import { installWindowKeys } from './window-keys';

describe('installWindowKeys', () => {
  const target = window;
  const keys = new KeyOwner(window);
  const onOpenShortcut = vi.fn();
  beforeAll(() => installWindowKeys(target, keys, { onOpenShortcut }));
  afterAll(() => keys.dispose());

  const press = (init: KeyboardEventInit) => {
    onOpenShortcut.mockClear();
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
    target.dispatchEvent(event);
    return { prevented: event.defaultPrevented, opened: onOpenShortcut.mock.calls.length };
  };

  it.each([
    ['Ctrl + O', { code: 'KeyO', key: 'o', ctrlKey: true }, true, 1],
    ['Cmd + O', { code: 'KeyO', key: 'o', metaKey: true }, true, 1],
    ['Ctrl + Cmd + O', { code: 'KeyO', key: 'o', ctrlKey: true, metaKey: true }, true, 1],
    ['Ctrl + O on another layout', { code: 'KeyO', key: 'ㅐ', ctrlKey: true }, true, 1],
    ['O alone', { code: 'KeyO', key: 'o' }, false, 0],
    ['Ctrl + R', { code: 'KeyR', key: 'r', ctrlKey: true }, true, 0],
    ['Cmd + R', { code: 'KeyR', key: 'r', metaKey: true }, true, 0],
    ['Ctrl + P', { code: 'KeyP', key: 'p', ctrlKey: true }, true, 0],
    ['Ctrl + F', { code: 'KeyF', key: 'f', ctrlKey: true }, true, 0],
    ['Ctrl + Shift + G', { code: 'KeyG', key: 'G', ctrlKey: true, shiftKey: true }, true, 0],
    ['Cmd + U', { code: 'KeyU', key: 'u', metaKey: true }, true, 0],
    ['Ctrl + J', { code: 'KeyJ', key: 'j', ctrlKey: true }, true, 0],
    ['Ctrl + R on another layout', { code: 'KeyR', key: 'ㄱ', ctrlKey: true }, true, 0],
    ['Ctrl + Cmd + F (full screen) is left alone', { code: 'KeyF', key: 'f', ctrlKey: true, metaKey: true }, false, 0],
    ['R alone', { code: 'KeyR', key: 'r' }, false, 0],
    ['Ctrl + A', { code: 'KeyA', key: 'a', ctrlKey: true }, false, 0],
    ['F5', { code: 'F5', key: 'F5' }, true, 0],
    ['Shift + F5', { code: 'F5', key: 'F5', shiftKey: true }, true, 0],
    ['F3', { code: 'F3', key: 'F3' }, true, 0],
    ['Ctrl + F7', { code: 'F7', key: 'F7', ctrlKey: true }, true, 0],
    ['F11 is left to the reader', { code: 'F11', key: 'F11' }, false, 0],
  ])('%s', (_name, init, prevented, opened) => {
    expect(press(init)).toEqual({ prevented, opened });
  });

  it('refuses every context menu', () => {
    const event = new MouseEvent('contextmenu', { cancelable: true });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
