import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bitmapsToHandOver, handOverBitmaps, keepFontsInRenderer } from './renderer-port';

class FakeBitmap {}

beforeEach(() => vi.stubGlobal('ImageBitmap', FakeBitmap));
afterEach(() => vi.unstubAllGlobals());

const message = (action: string, data: unknown) => ({ sourceName: 'main0', targetName: 'renderer0', action, data });

describe('bitmapsToHandOver', () => {
  const bitmap = new FakeBitmap();
  it.each([
    ['a page image', message('obj', ['img_p0_1', 3, 'Image', { bitmap, width: 1700, height: 2400 }]), [bitmap]],
    ['an image shared by pages', message('commonobj', ['g_d0_img_1', 'Image', { bitmap, width: 10, height: 10 }]), [bitmap]],
    ['an image decoded to raw pixels', message('obj', ['img_p0_2', 3, 'Image', { data: new Uint8Array(4), width: 1, height: 1 }]), []],
    ['a pattern', message('obj', ['p0_3', 3, 'Pattern', ['Mesh']]), []],
    ['a font', message('commonobj', ['f1', 'Font', { buffer: new ArrayBuffer(8) }]), []],
    ['a bitmap in another action', message('RenderFrame', [0, 0, 0, { bitmap }]), []],
    ['an image that failed', message('obj', ['img_p0_4', 3, 'Image', null]), []],
    ['no data', message('cleanupPage', { pageProxyId: 3 }), []],
    ['no message', null, []],
  ])('%s', (_name, sent, expected) => {
    expect(bitmapsToHandOver(sent)).toEqual(expected);
  });
});

describe('handOverBitmaps', () => {
  function recordingPort() {
    const posted: Array<{ message: unknown; transfer: Transferable[] | undefined }> = [];
    const port = {
      postMessage(message: unknown, transfer?: Transferable[]) {
        posted.push({ message, transfer });
      },
    };
    return { port: handOverBitmaps(port), posted };
  }

  it('transfers the bitmap of an image besides what the sender transfers', () => {
    const { port, posted } = recordingPort();
    const bitmap = new FakeBitmap() as ImageBitmap;
    const buffer = new ArrayBuffer(4);
    const sent = message('obj', ['img_p0_1', 3, 'Image', { bitmap }]);
    port.postMessage(sent, [buffer]);
    expect(posted).toEqual([{ message: sent, transfer: [buffer, bitmap] }]);
  });

  it('names a bitmap the sender already transfers only once', () => {
    const { port, posted } = recordingPort();
    const bitmap = new FakeBitmap() as ImageBitmap;
    port.postMessage(message('commonobj', ['g_1', 'Image', { bitmap }]), [bitmap]);
    expect(posted[0].transfer).toEqual([bitmap]);
  });

  it('passes other messages on as they are', () => {
    const { port, posted } = recordingPort();
    const sent = message('Connect', { sourceName: 'renderer0', targetName: 'main0' });
    port.postMessage(sent);
    expect(posted).toEqual([{ message: sent, transfer: [] }]);
  });
});

describe('keepFontsInRenderer', () => {
  it.each([
    ['a renderer worker at work', { destroyed: false }, []],
    ['no renderer worker', null, ['f1']],
    ['a renderer worker that failed', { destroyed: true }, ['f1']],
  ])('with %s, the page loads %j', async (_name, rendererWorker, loadedOnPage) => {
    const loaded: unknown[] = [];
    const fontLoader = { bind: (font: unknown) => Promise.resolve(void loaded.push(font)) };
    keepFontsInRenderer({ rendererWorker, fontLoader });
    await fontLoader.bind('f1');
    expect(loaded).toEqual(loadedOnPage);
  });
});
