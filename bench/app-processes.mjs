// bench/app-processes.mjs — the application's processes (the host and the WebKit processes under it),
// their memory and processor time, read from /proc: VmRSS from /proc/PID/status, Pss from
// /proc/PID/smaps_rollup (shared pages split between the processes that map them), user and system
// time from /proc/PID/stat and /proc/PID/task/TID/stat.
import { readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { basename } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary } from '../e2e/harness.js';
import { median } from './common.mjs';

const IDLE_MS = 3000;
const READINGS = 3;
const READING_GAP_MS = 500;
const MiB = 1024;

/** The fields of a /proc stat file after the command name, from the state on (field 3 is index 0). */
function statFields(path) {
  const stat = readFileSync(path, 'utf8');
  // The command name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

function parentOf(pid) {
  try {
    return Number(statFields(`/proc/${pid}/stat`)[1]);
  } catch {
    return null;
  }
}

// Clock ticks of /proc's time fields; 100 a second on Linux for every architecture we run on.
const TICK_MS = 10;

/**
 * Processor time (user + system) in ms: of the whole process, or of one of its threads (a process's
 * main thread has the process's own id). Counted in clock ticks of 10 ms.
 */
export function cpuMs(pid, thread = null) {
  const fields = statFields(thread === null ? `/proc/${pid}/stat` : `/proc/${pid}/task/${thread}/stat`);
  return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
}

function descendantsOf(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const parent = parentOf(name);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const found = [];
  const queue = [...(children.get(root) ?? [])];
  while (queue.length > 0) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

/** The application's own process among this script's descendants (the driver starts it). */
export function findHost() {
  const program = realpathSync(binary);
  const host = descendantsOf(process.pid).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).startsWith(program);
    } catch {
      return false;
    }
  });
  if (host === undefined) throw new Error(`no process of ${program} under this script`);
  return host;
}

function kilobytesField(path, field) {
  try {
    const match = readFileSync(path, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

/** The host and every process under it: {pid, name, rss, pss} in kB (pss null where unreadable). */
export function readProcesses(host) {
  return [host, ...descendantsOf(host)].flatMap((pid) => {
    const rss = kilobytesField(`/proc/${pid}/status`, 'VmRSS');
    if (rss === null) return [];
    const name = pid === host ? 'host' : basename(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]);
    return [{ pid, name, rss, pss: kilobytesField(`/proc/${pid}/smaps_rollup`, 'Pss') }];
  });
}

export const GROUPS = {
  host: (name) => name === 'host',
  web: (name) => name === 'WebKitWebProcess',
  network: (name) => name === 'WebKitNetworkProcess',
  total: () => true,
};

/** Memory per group in kB, the median of a few readings after an idle pause. */
export async function sampleMemory(host, label) {
  await sleep(IDLE_MS);
  const readings = [];
  for (let reading = 0; reading < READINGS; reading += 1) {
    if (reading > 0) await sleep(READING_GAP_MS);
    readings.push(readProcesses(host));
  }
  const memory = { label, pids: readings.at(-1).map(({ pid, name }) => `${name} ${pid}`).join(', ') };
  for (const [group, inGroup] of Object.entries(GROUPS)) {
    for (const field of ['rss', 'pss']) {
      const sums = readings.map((processes) =>
        processes.filter(({ name }) => inGroup(name)).reduce((sum, entry) => sum + (entry[field] ?? NaN), 0),
      );
      memory[`${group}.${field}`] = median(sums);
    }
  }
  console.log(`  ${label}: ${Object.keys(GROUPS).map((group) => `${group} ${mib(memory[`${group}.rss`])}`).join(', ')} MiB RSS`);
  return memory;
}

export const mib = (kilobytes) => (Number.isNaN(kilobytes) ? '—' : (kilobytes / MiB).toFixed(1));
