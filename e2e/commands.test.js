// The eight host commands reached from the page through ipc://localhost, each with one success and
// one failure, and what bad requests get: exactly one clear reply, nothing run.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { writeTinyPdf } from './fixtures.js';
import { launchApp } from './harness.js';

const KEY = '0123456789abcdef';

test('every command answers from the page', async (t) => {
  let book;
  const app = await launchApp(t, { setup: (dirs) => (book = writeTinyPdf(join(dirs.files, 'book.pdf'))) });
  const { files } = app.dirs;
  const libraryFile = join(app.dataDir, 'library.json');
  const size = statSync(book).size;

  const cases = [
    {
      name: 'file_info of a book',
      command: 'file_info',
      json: { path: book },
      expect: { status: 200, json: { size, modifiedMs: Math.floor(statSync(book).mtimeMs) } },
    },
    { name: 'file_info of a folder', command: 'file_info', json: { path: files }, expect: { status: 500, json: `파일이 아닙니다: ${files}` } },
    {
      name: 'read_range of the first bytes',
      command: 'read_range',
      json: { path: book, offset: 0, length: 5 },
      expect: { status: 200, bytes: [...Buffer.from('%PDF-')] },
    },
    {
      name: 'read_range with offset -1',
      command: 'read_range',
      json: { path: book, offset: -1, length: 5 },
      expect: { status: 400, message: /`offset`.*`read_range`/ },
    },
    {
      name: 'read_range with length 1.5',
      command: 'read_range',
      json: { path: book, offset: 0, length: 1.5 },
      expect: { status: 400, message: /`length`.*`read_range`/ },
    },
    { name: 'list_pdfs of a folder', command: 'list_pdfs', json: { directory: files }, expect: { status: 200, json: [book] } },
    { name: 'list_pdfs of a file', command: 'list_pdfs', json: { directory: book }, expect: { status: 500, json: `폴더가 아닙니다: ${book}` } },
    { name: 'load_library without a file', command: 'load_library', json: {}, expect: { status: 200, json: null } },
    { name: 'save_library', command: 'save_library', json: { json: '{"books":[]}' }, expect: { status: 200, json: null } },
    { name: 'save_library without json', command: 'save_library', json: {}, expect: { status: 400, message: /`json`.*`save_library`/ } },
    { name: 'cover_load with nothing stored', command: 'cover_load', json: { key: KEY }, expect: { status: 200, bytes: [] } },
    { name: 'cover_load of a bad key', command: 'cover_load', json: { key: '../x' }, expect: { status: 500, json: '잘못된 표지 키' } },
    {
      name: 'cover_save of raw bytes',
      command: 'cover_save',
      bytes: [0xff, 0xd8, 0xff, 0xd9],
      headers: { 'x-cover-key': KEY },
      expect: { status: 200, json: null },
    },
    {
      name: 'cover_save with a JSON body',
      command: 'cover_save',
      json: { key: KEY, bytes: [1, 2] },
      headers: { 'x-cover-key': KEY },
      expect: { status: 500, json: '표지 데이터가 없습니다' },
    },
    { name: 'take_pending_files', command: 'take_pending_files', json: {}, expect: { status: 200, json: [] } },
    { name: 'a name in another case', command: 'File_info', json: { path: book }, expect: { status: 404, message: /File_info/ } },
  ];
  for (const { name, command, json, bytes, headers, expect } of cases) {
    await t.test(name, async () => {
      const reply = await app.ipc(command, { json, bytes, headers });
      assert.equal(reply.status, expect.status, JSON.stringify(reply));
      if ('json' in expect) assert.deepEqual(reply.json, expect.json);
      if ('bytes' in expect) assert.deepEqual(reply.bytes, expect.bytes);
      if ('message' in expect) assert.match(reply.json, expect.message);
    });
  }

  await t.test('what the commands wrote is on disk', () => {
    assert.equal(readFileSync(libraryFile, 'utf8'), '{"books":[]}');
    assert.deepEqual([...readFileSync(join(app.dataDir, 'covers', `${KEY}.jpg`))], [0xff, 0xd8, 0xff, 0xd9]);
  });

  await t.test('load_library passes an operating-system failure on', async () => {
    rmSync(libraryFile);
    mkdirSync(libraryFile);
    const reply = await app.ipc('load_library', { json: {} });
    rmSync(libraryFile, { recursive: true });
    assert.equal(reply.status, 500);
    assert.match(reply.json, /\(os error 21\)$/);
  });

  await t.test('every failed task left a warning with its path on standard error', () => {
    const warnings = app.output.split('\n').filter((line) => line.startsWith('책펼침: 경고: '));
    const warning = (command, path, message) =>
      `책펼침: 경고: ${command} 명령이 실패했습니다 (경로 ${JSON.stringify(path)}): ${JSON.stringify(message)}`;
    assert.deepEqual(warnings, [
      warning('file_info', files, `파일이 아닙니다: ${files}`),
      warning('list_pdfs', book, `폴더가 아닙니다: ${book}`),
      warning('cover_load', `${app.dataDir}/covers/../x.jpg`, '잘못된 표지 키'),
      warning('load_library', libraryFile, 'Is a directory (os error 21)'),
    ]);
  });
});

test('bad requests get one clear failure and run nothing', async (t) => {
  const app = await launchApp(t);
  const libraryFile = join(app.dataDir, 'library.json');

  const cases = [
    { name: 'a body that is not JSON', command: 'save_library', body: '{"json": ', expect: 400 },
    { name: 'an empty body', command: 'save_library', body: '', expect: 400 },
    { name: 'raw bytes for named arguments', command: 'save_library', bytes: [123, 125], expect: 400 },
    { name: 'a JSON array', command: 'save_library', json: ['{}'], expect: 400 },
    { name: 'an unknown shell operation', command: 'shell/format_disk', json: {}, expect: 404 },
    { name: 'an automation operation with bad paths', command: 'automation/drop', json: { paths: [1] }, expect: 400 },
  ];
  for (const { name, command, json, body, bytes, expect } of cases) {
    await t.test(name, async () => {
      const reply = await app.ipc(command, { json, body, bytes });
      assert.equal(reply.status, expect);
      assert.equal(typeof reply.json, 'string');
    });
  }

  await t.test('a body over 64 MiB', async () => {
    const status = await app.execute(async () => {
      const body = new Uint8Array(64 * 1024 * 1024 + 1);
      const response = await fetch('ipc://localhost/cover_save', {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream', 'x-cover-key': '0123456789abcdef' },
        body,
      });
      return response.status;
    });
    assert.equal(status, 413);
    assert.equal(existsSync(join(app.dataDir, 'covers')), false);
  });

  await t.test('a request from another origin is refused before it runs', async () => {
    // A sandboxed frame has an opaque origin: its requests carry "Origin: null".
    await app.execute(
      () =>
        new Promise((resolve) => {
          const frame = document.createElement('iframe');
          frame.sandbox = 'allow-scripts';
          frame.src = '/THIRD-PARTY-NOTICES.txt';
          frame.onload = resolve;
          document.body.append(frame);
        }),
    );
    await app.driver.command('POST', '/frame', { id: 0 });
    const outcome = await app.execute(async () => {
      try {
        const response = await fetch('ipc://localhost/save_library', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ json: '{"books":[]}' }),
        });
        return `status ${response.status}`;
      } catch (error) {
        return `failed: ${error}`;
      }
    });
    await app.driver.command('POST', '/frame', { id: null });
    // The host answers 403 without running the command; WebKit then fails the fetch on the missing
    // CORS grant for that origin.
    assert.match(outcome, /^(failed|status 403)/);
    assert.equal(existsSync(libraryFile), false);
  });
});

test('the fast path reads only books the host has described, like read_range', async (t) => {
  let book;
  const app = await launchApp(t, { setup: (dirs) => (book = writeTinyPdf(join(dirs.files, 'book.pdf'))) });
  const fastRead = (path, offset, length) =>
    app.execute(
      async (path, offset, length) => {
        const bytes = await window.__chaekpyeolchimReadRange(path, offset, length);
        return bytes === null ? null : Array.from(bytes);
      },
      path,
      offset,
      length,
    );

  assert.equal(await fastRead(book, 0, 5), null, 'readable before file_info described it');
  assert.equal((await app.ipc('file_info', { json: { path: book } })).status, 200);
  const cases = [
    { name: 'the first bytes', args: [0, 5] },
    { name: 'past the end', args: [statSync(book).size - 2, 100] },
    { name: 'nothing', args: [3, 0] },
  ];
  for (const { name, args } of cases) {
    await t.test(`${name}: the same bytes as read_range`, async () => {
      const [offset, length] = args;
      const reply = await app.ipc('read_range', { json: { path: book, offset, length } });
      assert.deepEqual(await fastRead(book, offset, length), reply.bytes);
    });
  }
  for (const [name, path, offset, length] of [
    ['a file never described', '/etc/hostname', 0, 5],
    ['offset -1', book, -1, 5],
    ['length 1.5', book, 0, 1.5],
    ['a path that is not text', 42, 0, 5],
  ]) {
    await t.test(`${name}: no answer`, async () => {
      assert.equal(await fastRead(path, offset, length), null);
    });
  }
  await t.test('no function in a frame', async () => {
    await app.execute(
      () =>
        new Promise((resolve) => {
          const frame = document.createElement('iframe');
          frame.src = '/THIRD-PARTY-NOTICES.txt';
          frame.onload = resolve;
          document.body.append(frame);
        }),
    );
    await app.driver.command('POST', '/frame', { id: 0 });
    const types = await app.execute(() => [typeof window.__chaekpyeolchimReadRange, typeof window.__chaekpyeolchimReadRangeSync]);
    await app.driver.command('POST', '/frame', { id: null });
    assert.deepEqual(types, ['undefined', 'undefined']);
  });
});

test('a slow disk never stops the page: display frames keep coming while a book is read', async (t) => {
  let book;
  const app = await launchApp(t, { setup: (dirs) => (book = writeTinyPdf(join(dirs.files, 'book.pdf'))) });
  const delayMs = 1500;
  assert.equal((await app.ipc('automation/delay_book_reads', { json: { ms: delayMs } })).status, 200);
  await app.execute(() => {
    const watch = { frames: [], reads: [] };
    window.readWatch = watch;
    const frame = () => {
      watch.frames.push(performance.now());
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const fast = window.__chaekpyeolchimReadRange;
    window.__chaekpyeolchimReadRange = async (...args) => {
      const read = { start: performance.now(), end: null };
      watch.reads.push(read);
      try {
        return await fast(...args);
      } finally {
        read.end = performance.now();
      }
    };
  });
  // Just after the launch WebKit gives no frames for a while: start once they come.
  await app.waitFor(() => window.readWatch.frames.length >= 30, [], { timeout: 20000 });
  await app.ipc('automation/drop', { json: { paths: [book] } });
  await app.waitFor(
    () =>
      document.querySelector('[data-page-label]').textContent === '1 / 1쪽' &&
      window.readWatch.reads.every((read) => read.end !== null),
    [],
    { timeout: 30000 },
  );

  const { frames, reads } = await app.execute(() => window.readWatch);
  assert.ok(reads.length > 0, 'the book was read through the fast path');
  for (const { start, end } of reads) {
    assert.ok(end - start >= delayMs - 100, `a read took ${end - start} ms, not the disk's ${delayMs} ms`);
    const during = frames.filter((time) => time > start && time < end).length;
    // About 90 at 60 Hz, fewer on a busy machine; none when the read holds the page's thread.
    assert.ok(during >= 10, `${during} display frames during a read of ${end - start} ms`);
  }
  assert.equal((await app.ipc('automation/delay_book_reads', { json: { ms: -1 } })).status, 400);
});
