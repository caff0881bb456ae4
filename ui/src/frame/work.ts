// Running work that outlives the page it was started from. A scan, a coding write or a service
// run goes on in the host when the technician opens another page; its state and its result are
// kept here, beside the app store, so the page shows them again on return and cannot start the
// same work twice. Short page-bound actions keep their state in the page (useAction).
import { create } from "zustand";
import { toCommandError, type CommandError } from "./commandError";
import { useAppStore } from "./store";

/** The state of one action, wherever it lives. */
export interface RunState<R> {
  /** The last successful result; a new run does not clear it. */
  data: R | null;
  error: CommandError | null;
  loading: boolean;
  /** Mark of the last start on the action clock (0: never started). */
  started: number;
  /** Mark of the last failure on the action clock (0: never failed). */
  failed: number;
}

export const IDLE_RUN: RunState<never> = Object.freeze({ data: null, error: null, loading: false, started: 0, failed: 0 });

// One clock for every action of the interface: each start and each failure takes the next mark,
// so a page can tell which of its actions failed last and whether another began since.
let clock = 0;
const tick = () => ++clock;

/**
 * Runs `fn` once and reports every change of its state through `update`: loading with the
 * error cleared, then the result or the failure, then loading off. Never throws; a failure
 * gives null. With a busy text the header shows it until this run ends.
 */
export async function perform<R>(
  fn: () => Promise<R>,
  update: (patch: Partial<RunState<R>>) => void,
  busy?: string,
): Promise<R | null> {
  update({ loading: true, error: null, started: tick() });
  const busyId = busy === undefined ? null : useAppStore.getState().beginBusy(busy);
  try {
    const result = await fn();
    update({ data: result });
    return result;
  } catch (e) {
    update({ error: toCommandError(e), failed: tick() });
    return null;
  } finally {
    update({ loading: false });
    if (busyId !== null) useAppStore.getState().endBusy(busyId);
  }
}

/**
 * The error a page shows for a group of its actions: the one that failed last, and only while
 * no action of the group has started since. A follow-up run inside an action (a re-read after a
 * write) starts before that action ends, so the action's own failure still shows.
 */
export function lastError(...runs: readonly Pick<RunState<unknown>, "error" | "started" | "failed">[]): CommandError | null {
  let latest: (typeof runs)[number] | null = null;
  for (const run of runs) {
    if (run.error !== null && (latest === null || run.failed > latest.failed)) latest = run;
  }
  if (latest === null) return null;
  const failedAt = latest.failed;
  return runs.some((run) => run.started > failedAt) ? null : latest.error;
}

interface WorkState {
  /** Kept actions by key. */
  runs: Record<string, RunState<unknown>>;
  /** Kept page values by key (the unit chosen, a coding being edited, reports shown). */
  kept: Record<string, unknown>;
}

export const useWorkStore = create<WorkState>()(() => ({ runs: {}, kept: {} }));

export function patchRun(key: string, patch: Partial<RunState<unknown>>): void {
  useWorkStore.setState((s) => ({ runs: { ...s.runs, [key]: { ...(s.runs[key] ?? IDLE_RUN), ...patch } } }));
}

export function readRun<R>(key: string): RunState<R> {
  return (useWorkStore.getState().runs[key] as RunState<R> | undefined) ?? IDLE_RUN;
}

/** Runs the kept action `key` unless it is already running; a refused start gives null. */
export function runKept<R>(key: string, fn: () => Promise<R>, busy?: string): Promise<R | null> {
  if (readRun(key).loading) return Promise.resolve(null);
  return perform(fn, (patch) => patchRun(key, patch), busy);
}

export function readKept<T>(key: string, fallback: T): T {
  const { kept } = useWorkStore.getState();
  return key in kept ? (kept[key] as T) : fallback;
}

export function setKept<T>(key: string, next: T | ((prev: T) => T), fallback: T): void {
  const value = typeof next === "function" ? (next as (prev: T) => T)(readKept(key, fallback)) : next;
  useWorkStore.setState((s) => ({ kept: { ...s.kept, [key]: value } }));
}

/** Forgets what a keeper holds of the control unit at `address`. */
export type UnitForget = (address: string) => void;

// Everything that keeps something read from a control unit (its coding, an editor over that
// coding, its identification), by the keeper's name.
const unitKeepers = new Map<string, UnitForget>();

/** Registers what keeper `name` forgets once its unit has been written from anywhere. */
export function keepsUnitReads(name: string, forget: UnitForget): void {
  unitKeepers.set(name, forget);
}

/**
 * A write has reached the unit at `address`: whatever was read from it before may be untrue now,
 * so every keeper forgets it. The writer's own keeper is passed over: it reads the unit again
 * itself and shows that read beside its report.
 */
export function unitWritten(address: string, writer: string): void {
  for (const [name, forget] of unitKeepers) if (name !== writer) forget(address);
}

/**
 * Forgets what belonged to the previous connection: finished actions and kept values. Work
 * still running stays, so its end is still shown and its busy text still ends.
 */
export function dropFinishedWork(): void {
  useWorkStore.setState((s) => ({
    runs: Object.fromEntries(Object.entries(s.runs).filter(([, run]) => run.loading)),
    kept: {},
  }));
}

// A new session is another vehicle or another adapter: results read over the old one go.
useAppStore.subscribe((state, previous) => {
  if ((state.connection?.session_id ?? null) !== (previous.connection?.session_id ?? null)) dropFinishedWork();
});
