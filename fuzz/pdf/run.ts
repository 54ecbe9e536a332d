// A mutation fuzzer for the targets of pdf-readers.fuzz.ts: `node run.cjs TARGET RUNS FINDINGS SEEDS...`
// mutates the seeds (bytes flipped, replaced by digits and PDF words, inserted, deleted, spliced) and
// runs the target on each input in a worker. An input is a finding when the target fails (a throw, a
// read outside the file, more than 100 ms of CPU), when the worker runs out of its memory
// (MAX_HEAP_MB), or when one input holds the worker for 30 seconds (time
// enough on a loaded machine: a hang never ends): it is written to FINDINGS.
// Prints the executions and findings at the end.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';
import * as targets from './pdf-readers.fuzz';

type Target = (data: Buffer) => Promise<void>;
const MAX_LEN = 64 << 10;
const MAX_HEAP_MB = 512;
const HANG_MS = 30000;
const WORDS = ['obj', 'endobj', 'stream', 'endstream', 'xref', 'trailer', 'startxref', ' R', '<<', '>>', '[', ']', '/Type', '/Pages', '/Kids', '/Length', '/Prev', '0000000000', ' n \n', '\xff\xd8', '\xff\xc2\x00\x0b\x08', '\xff\xda'].map((w) => Buffer.from(w, 'latin1'));

const pick = <T>(items: T[]): T => items[Math.floor(Math.random() * items.length)];

function mutate(seed: Buffer, seeds: Buffer[]): Buffer {
  let data = Buffer.from(seed);
  for (let n = 1 + Math.floor(Math.random() * 4); n > 0; n--) {
    const at = Math.floor(Math.random() * (data.length + 1));
    const kind = Math.floor(Math.random() * 6);
    if (kind === 0 && data.length > 0) data[at % data.length] ^= 1 << Math.floor(Math.random() * 8);
    else if (kind === 1) data = Buffer.concat([data.subarray(0, at), pick(WORDS), data.subarray(at)]);
    else if (kind === 2) data = Buffer.concat([data.subarray(0, at), Buffer.from(String(pick([0, 1, 2, 9, 10, 65535, 2 ** 31, 2 ** 53, Math.floor(Math.random() * 1e6)]))), data.subarray(at + Math.floor(Math.random() * 8))]);
    else if (kind === 3) data = Buffer.concat([data.subarray(0, at), data.subarray(at + 1 + Math.floor(Math.random() * 64))]);
    else if (kind === 4) {
      const other = pick(seeds);
      const from = Math.floor(Math.random() * (other.length + 1));
      data = Buffer.concat([data.subarray(0, at), other.subarray(from, from + Math.floor(Math.random() * 4096))]);
    } else if (data.length > 0) data = Buffer.concat([data.subarray(0, at), data.subarray(Math.max(0, at - 256), at), data.subarray(at)]);
  }
  return data.subarray(0, MAX_LEN);
}

/** The worker: runs inputs as they come, each copied first into the shared slot the watchdog reads. */
async function work(): Promise<void> {
  const { name, slot, length } = workerData as { name: string; slot: SharedArrayBuffer; length: SharedArrayBuffer };
  const target = (targets as unknown as Record<string, Target>)[name];
  const bytes = new Uint8Array(slot);
  const size = new Int32Array(length);
  parentPort!.on('message', async (data: Buffer) => {
    bytes.set(data);
    Atomics.store(size, 0, data.length);
    try {
      // Time depends on the load of the machine, on compiling and collecting: a slow input is a
      // finding when it is slow twice.
      await target(Buffer.from(data)).catch((error: unknown) => {
        if (String(error).includes('of CPU')) return target(Buffer.from(data));
        throw error;
      });
      parentPort!.postMessage(null);
    } catch (error) {
      parentPort!.postMessage(String((error as Error)?.stack ?? error));
    }
  });
}

async function main(): Promise<void> {
  const [name, runsText, findingsDir, ...seedDirs] = process.argv.slice(2);
  const runs = Number(runsText);
  const seeds = seedDirs.flatMap((dir) => readdirSync(dir).map((file) => join(dir, file)))
    .filter((path) => statSync(path).isFile())
    .map((path) => readFileSync(path).subarray(0, MAX_LEN));
  if (seeds.length === 0) seeds.push(Buffer.alloc(0));
  mkdirSync(findingsDir, { recursive: true });
  const slot = new SharedArrayBuffer(MAX_LEN);
  const length = new SharedArrayBuffer(4);
  let findings = 0;
  const keep = (why: string) => {
    const input = Buffer.from(new Uint8Array(slot, 0, Atomics.load(new Int32Array(length), 0)));
    writeFileSync(join(findingsDir, `finding-${Date.now()}-${findings++}`), input);
    console.error(`finding: ${why.split('\n').slice(0, 4).join('\n')}`);
  };
  let executions = 0;
  while (executions < runs) {
    // A worker per stretch of inputs; a finding that breaks it (memory, a hang) starts the next.
    const worker = new Worker(__filename, { workerData: { name, slot, length }, resourceLimits: { maxOldGenerationSizeMb: MAX_HEAP_MB } });
    await new Promise<void>((done) => {
      let last = Date.now();
      const watchdog = setInterval(() => {
        if (Date.now() - last < HANG_MS) return;
        keep(`an input held the worker over ${HANG_MS} ms`);
        void worker.terminate();
      }, HANG_MS / 4);
      const next = () => {
        last = Date.now();
        if (++executions % 100000 === 0) console.log(`${name}: ${executions} executions, ${findings} findings so far`);
        if (executions > runs) void worker.terminate();
        else worker.postMessage(mutate(pick(seeds), seeds));
      };
      worker.on('message', (failure: string | null) => {
        if (failure !== null) keep(failure);
        next();
      });
      worker.on('error', (error) => keep(`the worker failed: ${error}`));
      worker.on('exit', () => {
        clearInterval(watchdog);
        done();
      });
      next();
    });
  }
  console.log(`${name}: ${Math.min(executions, runs)} executions, ${findings} findings`);
}

if (isMainThread) void main();
else void work();
