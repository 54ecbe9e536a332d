import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_DURATION_MS, Toast } from './toast';

// The toast exactly as the page ships it.
const TOAST = readFileSync('ui/index.html', 'utf8').match(/<div class="toast"[\s\S]*?<\/div>/)![0];

describe('Toast', () => {
  let toast: Toast;
  const root = () => document.querySelector<HTMLElement>('[data-toast]')!;
  const action = () => document.querySelector<HTMLButtonElement>('[data-toast-action]')!;
  const shown = () => ({
    visible: !root().hidden,
    text: document.querySelector('[data-toast-text]')!.textContent,
    action: action().hidden ? null : action().textContent,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = TOAST;
    toast = new Toast(document);
  });
  afterEach(() => vi.useRealTimers());

  it('starts hidden and announces itself as a status', () => {
    expect(root().hidden).toBe(true);
    expect(root().getAttribute('role')).toBe('status');
  });

  it('shows a text without action and hides after 5000 ms', () => {
    toast.show('PDF를 찾지 못했어요');
    expect(shown()).toEqual({ visible: true, text: 'PDF를 찾지 못했어요', action: null });
    vi.advanceTimersByTime(TOAST_DURATION_MS - 1);
    expect(root().hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(root().hidden).toBe(true);
  });

  it('runs the action once and hides', () => {
    const onClick = vi.fn();
    toast.show('서재에서 뺐어요 — 책', { label: '되돌리기', onClick });
    expect(shown()).toEqual({ visible: true, text: '서재에서 뺐어요 — 책', action: '되돌리기' });
    action().click();
    action().click();
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(root().hidden).toBe(true);
  });

  it('a new message replaces the text and the action, and restarts the 5000 ms', () => {
    const first = vi.fn();
    toast.show('서재에서 뺐어요 — 책', { label: '되돌리기', onClick: first });
    vi.advanceTimersByTime(4000);
    toast.show('2권을 서재에 넣었어요');
    expect(shown()).toEqual({ visible: true, text: '2권을 서재에 넣었어요', action: null });
    vi.advanceTimersByTime(4000);
    expect(root().hidden).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(root().hidden).toBe(true);

    const second = vi.fn();
    toast.show('서재에서 뺐어요 — 책', { label: '되돌리기', onClick: first });
    toast.show('서재에서 뺐어요 — 다른 책', { label: '되돌리기', onClick: second });
    action().click();
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
  });

  it('after it has gone, the action is forgotten', () => {
    const onClick = vi.fn();
    toast.show('서재에서 뺐어요 — 책', { label: '되돌리기', onClick });
    vi.advanceTimersByTime(TOAST_DURATION_MS);
    action().click();
    expect(onClick).not.toHaveBeenCalled();
  });

  it('fails at construction when an element is missing', () => {
    document.querySelector('[data-toast-action]')!.remove();
    expect(() => new Toast(document)).toThrow('화면 요소가 없습니다: [data-toast-action]');
  });
});
