// Test support: listeners a test's components install on the window are removed when the test ends,
// so that components of earlier tests do not answer later tests' events.
import { afterEach, beforeEach, vi } from 'vitest';

/** Call at the top of a test file. */
export function dropWindowListenersAfterEach(): void {
  let removeLater: Array<() => void> = [];
  beforeEach(() => {
    const add = window.addEventListener.bind(window);
    vi.spyOn(window, 'addEventListener').mockImplementation((type, listener, options) => {
      add(type, listener, options);
      removeLater.push(() => window.removeEventListener(type, listener, options));
    });
  });
  afterEach(() => {
    for (const remove of removeLater) remove();
    removeLater = [];
  });
}
