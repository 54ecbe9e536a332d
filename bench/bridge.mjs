// bench/bridge.mjs — the command bridge as the page sees it, in the real application.
//
//   node bench/bridge.mjs            (after tools/build.sh build; CHAEKPYEOLCHIM_BINARY picks another binary)
//
// From the page: 200 small file_info calls (ms per call), then read_range of 8 MiB and of 512 KiB,
// through the ipc:// scheme and through the web process's fast path as the page's readRange takes
// it (read on a worker thread, the promise resolved on the page's thread), beside the same fast path
// read synchronously on the page's thread (automation only), each next to the host machine's own
// read() of the same bytes from the page cache into a fresh buffer, measured in the same run. Page
// figures are the median of ROUNDS rounds of REPEATS runs each, the ways taking turns by rounds;
// read() the median of REPEATS.
import { closeSync, openSync, readSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { RunningApp } from '../e2e/harness.js';
import { median } from './common.mjs';

const REPEATS = 9;
const MiB = 1024 * 1024;
const SIZES = [8 * MiB, 512 * 1024];
// Rounds per size: small reads are quick and the most disturbed by other work on the machine.
const ROUNDS = { [8 * MiB]: 11, [512 * 1024]: 41 };

const mibPerSecond = (bytes, ms) => (bytes / MiB / (ms / 1000)).toFixed(0);

function hostRead(path, length) {
  const times = [];
  for (let i = 0; i < REPEATS; i += 1) {
    const fd = openSync(path, 'r');
    const start = process.hrtime.bigint();
    const buffer = Buffer.allocUnsafeSlow(length);
    let done = 0;
    while (done < length) done += readSync(fd, buffer, done, length - done, done);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    closeSync(fd);
  }
  return median(times);
}

// In the page: the mean time of `repeats` reads of `length` bytes each way; null for a way that is
// not available.
async function readRound(path, length, repeats, syncFirst) {
  const viaScheme = async () => {
    const response = await fetch('ipc://localhost/read_range', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path, offset: 0, length }),
    });
    return new Uint8Array(await response.arrayBuffer());
  };
  const fast = window.__chaekpyeolchimReadRange;
  const fastSync = window.__chaekpyeolchimReadRangeSync;
  // As the page's readRange takes it: copied into a buffer that can go to a worker.
  const viaFastPath = async () => (typeof fast === 'function' ? ((await fast(path, 0, length))?.slice() ?? null) : null);
  const viaSyncFastPath = async () => (typeof fastSync === 'function' ? (fastSync(path, 0, length)?.slice() ?? null) : null);
  // performance.now() is coarse in WebKit: time the runs together.
  const measure = async (read) => {
    const start = performance.now();
    for (let i = 0; i < repeats; i += 1) {
      const bytes = await read();
      if (!bytes) return null;
      if (bytes.length !== length) throw new Error(`read ${bytes.length} of ${length} bytes`);
    }
    return (performance.now() - start) / repeats;
  };
  const round = { scheme: await measure(viaScheme) };
  for (const [way, read] of syncFirst ? [['fastSync', viaSyncFastPath], ['fast', viaFastPath]] : [['fast', viaFastPath], ['fastSync', viaSyncFastPath]]) {
    round[way] = await measure(read);
  }
  return round;
}

const app = new RunningApp({});
try {
  await app.start();
  const book = join(app.dirs.files, 'bench.bin');
  writeFileSync(book, Buffer.alloc(SIZES[0], 7));
  hostRead(book, SIZES[0]); // into the page cache

  const perCall = await app.execute(async (path) => {
    const call = () =>
      fetch('ipc://localhost/file_info', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path }) }).then((r) => r.json());
    await call();
    const start = performance.now();
    for (let i = 0; i < 200; i += 1) await call();
    return (performance.now() - start) / 200;
  }, book);
  console.log(`file_info            200 calls: ${perCall.toFixed(2)} ms per call`);

  for (const size of SIZES) {
    // Rounds in turn, the two fast paths taking turns at going first, so that a busy moment of the
    // machine falls on every way alike; the median round of each way, since other work on the
    // machine only ever adds time.
    const rounds = [];
    for (let round = 0; round < ROUNDS[size]; round += 1) {
      rounds.push(await app.execute(readRound, book, size, REPEATS, round % 2 === 1));
    }
    const times = Object.fromEntries(
      Object.keys(rounds[0]).map((way) => {
        const all = rounds.map((round) => round[way]);
        return [way, all.includes(null) ? null : median(all)];
      }),
    );
    const own = hostRead(book, size);
    const label = size >= MiB ? `${size / MiB} MiB` : `${size / 1024} KiB`;
    const line = (name, ms) =>
      ms === null
        ? `  ${name.padEnd(18)} not available`
        : `  ${name.padEnd(18)} ${ms.toFixed(2).padStart(8)} ms  ${mibPerSecond(size, ms).padStart(6)} MiB/s  ${(ms / own).toFixed(0).padStart(5)}× read()`;
    console.log(`read_range ${label}`);
    console.log(line('ipc:// scheme', times.scheme));
    console.log(line('fast path', times.fast));
    console.log(line('fast path, sync', times.fastSync));
    console.log(line('host read()', own));
    if (times.fast !== null && times.fastSync !== null) {
      console.log(`  fast path ÷ fast path, sync: ${(times.fast / times.fastSync).toFixed(2)}×`);
    }
  }
} finally {
  await app.close();
}
