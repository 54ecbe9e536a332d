// The shell's own operations as the page reaches them: version, open dialog, drops, links, title,
// full screen. Dialog answers and drops come through the automation channel, which stands in for
// the user only; everything after "which paths" is the production path.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp } from './harness.js';

test('shell operations', async (t) => {
  const app = await launchApp(t);
  const { files } = app.dirs;

  await t.test('the version is 1.0.0', async () => {
    assert.deepEqual(await app.ipc('shell/version'), { status: 200, type: 'application/json', text: '"1.0.0"', bytes: null, json: '1.0.0' });
  });

  const dialogs = [
    { name: 'files chosen', operation: 'shell/open_files_dialog', answer: ['/b/1.pdf', '/b/2.pdf'], expect: ['/b/1.pdf', '/b/2.pdf'] },
    { name: 'files dialog cancelled', operation: 'shell/open_files_dialog', answer: null, expect: null },
    { name: 'a folder chosen', operation: 'shell/open_folder_dialog', answer: ['/b/shelf'], expect: '/b/shelf' },
    { name: 'folder dialog cancelled', operation: 'shell/open_folder_dialog', answer: null, expect: null },
  ];
  for (const { name, operation, answer, expect } of dialogs) {
    await t.test(`open dialog: ${name}`, async () => {
      assert.equal((await app.ipc('automation/answer_dialog', { json: { paths: answer } })).status, 200);
      const reply = await app.ipc(operation);
      assert.equal(reply.status, 200);
      assert.deepEqual(reply.json, expect);
    });
  }

  await t.test('a drop reports enter, over and the dropped paths', async () => {
    await app.execute(() => {
      window.__e2eDrags = [];
      window.__chaekpyeolchim.listen('shell:drag-drop', (event) => window.__e2eDrags.push(event));
    });
    const paths = [join(files, '책 한 권.pdf'), join(files, 'shelf')];
    assert.equal((await app.ipc('automation/drop', { json: { paths } })).status, 200);
    const drags = await app.waitFor(() => window.__e2eDrags.length >= 3 && window.__e2eDrags);
    assert.deepEqual(drags, [{ kind: 'enter' }, { kind: 'over' }, { kind: 'drop', paths }]);
  });

  const links = [
    { url: 'https://chaekpyeolchim.app/support?from=about', status: 200 },
    { url: 'http://example.com/', status: 200 },
    { url: 'file:///etc/passwd', status: 403 },
    { url: 'javascript:alert(1)', status: 403 },
    { url: 'mailto:help@example.com', status: 403 },
    { url: 'https:', status: 403 },
  ];
  for (const { url, status } of links) {
    await t.test(`open link ${url}: ${status}`, async () => {
      assert.equal((await app.ipc('shell/open_link', { json: { url } })).status, status);
    });
  }
  await t.test('only the allowed links reached the default browser', async () => {
    const deadline = Date.now() + 5000;
    while (app.openedLinks().length < 2 && Date.now() < deadline) await sleep(100);
    assert.deepEqual(app.openedLinks().sort(), ['http://example.com/', 'https://chaekpyeolchim.app/support?from=about']);
  });

  const windowRequests = [
    { operation: 'shell/set_title', json: { title: '어떤 책 — 책펼침' }, status: 200 },
    { operation: 'shell/set_title', json: {}, status: 400 },
    { operation: 'shell/is_fullscreen', json: {}, status: 200, expect: false },
    { operation: 'shell/set_fullscreen', json: { fullscreen: 'yes' }, status: 400 },
  ];
  for (const { operation, json, status, expect } of windowRequests) {
    await t.test(`${operation} ${JSON.stringify(json)}: ${status}`, async () => {
      const reply = await app.ipc(operation, { json });
      assert.equal(reply.status, status);
      if (expect !== undefined) assert.deepEqual(reply.json, expect);
    });
  }

  await t.test('the real dialog shows, and a second one waits its turn', async () => {
    await app.execute(() => {
      window.__e2eDialog = fetch('ipc://localhost/shell/open_files_dialog', { method: 'POST', body: '{}' });
    });
    await sleep(1000);
    t.diagnostic(`screenshot: ${app.screenshotScreen('open-dialog')}`);
    assert.equal((await app.ipc('shell/open_folder_dialog')).status, 409);
  });
});

test('full screen follows the window', async (t) => {
  const app = await launchApp(t, { windowManager: true, screen: '1280x800x24' });
  assert.equal((await app.ipc('shell/set_fullscreen', { json: { fullscreen: true } })).status, 200);
  await app.waitFor(() => fetch('ipc://localhost/shell/is_fullscreen', { method: 'POST', body: '{}' }).then((r) => r.json()));
  assert.deepEqual(await app.driver.windowRect(), { x: 0, y: 0, width: 1280, height: 800 });
  await app.ipc('shell/set_fullscreen', { json: { fullscreen: false } });
  await app.waitFor(async () => !(await fetch('ipc://localhost/shell/is_fullscreen', { method: 'POST', body: '{}' }).then((r) => r.json())));
});
