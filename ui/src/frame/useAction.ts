import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import type { CommandError } from "./commandError";
import { IDLE_RUN, patchRun, perform, readKept, runKept, setKept, useWorkStore, type RunState } from "./work";

export interface ActionState<A extends unknown[], R> extends RunState<R> {
  /** Runs the action; never throws: a failure lands in `error` and null is returned. */
  run: (...args: A) => Promise<R | null>;
  setData: (data: R | null) => void;
  setError: (error: CommandError | null) => void;
}

export interface ActionOptions {
  /** Busy text for the header while a run is in flight. */
  busy?: string;
}

/** Always the function of the latest render, so a run uses the page's current inputs. */
function useLatest<T>(value: T): { current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/** An action whose state is the page's own: it goes when the page goes. */
export function useAction<A extends unknown[], R>(
  fn: (...args: A) => Promise<R>,
  { busy }: ActionOptions = {},
): ActionState<A, R> {
  const [state, setState] = useState<RunState<R>>(IDLE_RUN);
  const fnRef = useLatest(fn);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const update = useCallback((patch: Partial<RunState<R>>) => {
    if (mounted.current) setState((s) => ({ ...s, ...patch }));
  }, []);
  const run = useCallback((...args: A) => perform(() => fnRef.current(...args), update, busy), [fnRef, update, busy]);
  const setData = useCallback((data: R | null) => update({ data }), [update]);
  const setError = useCallback((error: CommandError | null) => update({ error }), [update]);
  return { ...state, run, setData, setError };
}

/**
 * An action kept beside the app store under `key`: it runs on when its page is left, its
 * state and result are there again when the page is shown, and it cannot be started a second
 * time while it runs.
 */
export function useKeptAction<A extends unknown[], R>(
  key: string,
  fn: (...args: A) => Promise<R>,
  { busy }: ActionOptions = {},
): ActionState<A, R> {
  const state = useWorkStore((s) => s.runs[key] as RunState<R> | undefined) ?? IDLE_RUN;
  const fnRef = useLatest(fn);
  const run = useCallback((...args: A) => runKept(key, () => fnRef.current(...args), busy), [fnRef, key, busy]);
  const setData = useCallback((data: R | null) => patchRun(key, { data }), [key]);
  const setError = useCallback((error: CommandError | null) => patchRun(key, { error }), [key]);
  return { ...state, run, setData, setError };
}

/**
 * Like useState, but kept beside the app store under `key`, so it outlives the page. The third
 * member reads the value as it is now, for work that runs on after the render that started it.
 */
export function useKeptState<T>(key: string, initial: T): [T, (next: T | ((prev: T) => T)) => void, () => T] {
  // The first render's initial value, so a literal written in the page is one value, not a new
  // one on every render.
  const [first] = useState(initial);
  const value = useWorkStore((s) => (key in s.kept ? (s.kept[key] as T) : first));
  const set = useCallback((next: T | ((prev: T) => T)) => setKept(key, next, first), [key, first]);
  const read = useCallback(() => readKept(key, first), [key, first]);
  return [value, set, read];
}

/** One run when the page is shown and whenever a dependency changes. */
function useRunOn(run: () => Promise<unknown>, deps: DependencyList): void {
  useEffect(() => {
    void run();
    // Runs on the dependencies the page names, not on the function, which changes every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

/** useAction plus one run when the page is shown and whenever a dependency changes. */
export function useLoadedAction<R>(fn: () => Promise<R>, deps: DependencyList = []): ActionState<[], R> {
  const action = useAction(fn);
  useRunOn(action.run, deps);
  return action;
}

/** useKeptAction plus one run when the page is shown and whenever a dependency changes. */
export function useKeptLoadedAction<R>(key: string, fn: () => Promise<R>, deps: DependencyList = []): ActionState<[], R> {
  const action = useKeptAction(key, fn);
  useRunOn(action.run, deps);
  return action;
}
