// Test support: a key owner on the window for each test, its listeners removed when the test ends.
import { afterEach, beforeEach } from 'vitest';
import { KeyOwner } from './key-owner';

/** Call at the top of a test file; the function gives the running test's key owner. */
export function keyOwnerPerTest(): () => KeyOwner {
  let keys: KeyOwner | undefined;
  beforeEach(() => {
    keys = new KeyOwner(window);
  });
  afterEach(() => keys?.dispose());
  return () => keys!;
}
