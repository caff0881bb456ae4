import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import type { CommandError } from "./commandError";
import { chooser, chosenDetail, NO_CHOICE, type ChoiceState, type Chooser } from "./choice";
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

/**
 * State that is the page's own, and how to change it: a change that arrives once the page has
 * gone (the answer of a command still on its way) lands nowhere.
 */
function usePageState<S>(initial: S): [S, (change: (state: S) => S) => void] {
  const [state, setState] = useState<S>(initial);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const update = useCallback((change: (state: S) => S) => {
    if (mounted.current) setState(change);
  }, []);
  return [state, update];
}

/** An action whose state is the page's own: it goes when the page goes. */
export function useAction<A extends unknown[], R>(
  fn: (...args: A) => Promise<R>,
  { busy }: ActionOptions = {},
): ActionState<A, R> {
  const [state, change] = usePageState<RunState<R>>(IDLE_RUN);
  const fnRef = useLatest(fn);
  const update = useCallback((patch: Partial<RunState<R>>) => change((s) => ({ ...s, ...patch })), [change]);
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

/** What a page has chosen and the detail loaded for it (frame/choice.ts tells which answers land). */
export interface ChoiceLoad<K, T> extends RunState<T>, Pick<Chooser<K, T>, "drop" | "within"> {
  /** What is chosen now, or null. */
  chosen: K | null;
  /** The chosen one's own detail; null while it is on its way, or when its load failed. */
  detail: T | null;
  /**
   * Chooses `key` and loads its detail. Gives the detail, or null when the load failed or a later
   * choice was made before it arrived; never throws.
   */
  choose: (key: K) => Promise<T | null>;
}

/**
 * A choice whose detail a page loads and acts on. Each choice supersedes the ones before it: an
 * answer that arrives for an earlier choice, value or failure, is dropped, so the page shows and
 * acts on the chosen one's detail only. `data` keeps the detail that arrived last, for a page that
 * leaves it on screen until the next one comes.
 */
export function useChoice<K, T>(load: (key: K) => Promise<T>, { busy }: ActionOptions = {}): ChoiceLoad<K, T> {
  const [state, update] = usePageState<ChoiceState<K, T>>(NO_CHOICE);
  const loadRef = useLatest(load);
  // One for the life of the page: its drop and within stay the same functions from render to render.
  const [{ choose: chooseLoad, drop, within }] = useState(() => chooser(update));
  const choose = useCallback((key: K) => chooseLoad(key, () => loadRef.current(key), busy), [chooseLoad, loadRef, busy]);
  return { ...state, chosen: state.chosen?.key ?? null, detail: chosenDetail(state), choose, drop, within };
}

/** One run when the page is shown and whenever a dependency changes. */
function useRunOn(run: () => Promise<unknown>, deps: DependencyList): void {
  useEffect(() => {
    void run();
    // Runs on the dependencies the page names, not on the function, which changes every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

/** What a page loads when it is shown: its state and a run that loads it again. */
export interface LoadedAction<R> extends RunState<R> {
  /** Loads again; the answers of earlier loads still on their way are dropped. */
  run: () => Promise<R | null>;
}

/**
 * A load when the page is shown and whenever a dependency changes, and again on `run`. Each load
 * supersedes the ones before it, so an earlier answer arriving last never replaces a later one.
 */
export function useLoadedAction<R>(fn: () => Promise<R>, deps: DependencyList = []): LoadedAction<R> {
  const { data, error, loading, started, failed, choose } = useChoice<void, R>(fn);
  const run = useCallback(() => choose(undefined), [choose]);
  useRunOn(run, deps);
  return { data, error, loading, started, failed, run };
}

/** useKeptAction plus one run when the page is shown and whenever a dependency changes. */
export function useKeptLoadedAction<R>(key: string, fn: () => Promise<R>, deps: DependencyList = []): ActionState<[], R> {
  const action = useKeptAction(key, fn);
  useRunOn(action.run, deps);
  return action;
}
