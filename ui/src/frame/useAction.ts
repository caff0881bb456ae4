import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { toCommandError, type CommandError } from "./commandError";

export interface ActionState<A extends unknown[], R> {
  /** The last successful result; a new run does not clear it. */
  data: R | null;
  error: CommandError | null;
  loading: boolean;
  /** Runs the action; never throws: a failure lands in `error` and null is returned. */
  run: (...args: A) => Promise<R | null>;
  setData: (data: R | null) => void;
  setError: (error: CommandError | null) => void;
}

export function useAction<A extends unknown[], R>(fn: (...args: A) => Promise<R>): ActionState<A, R> {
  const [data, setData] = useState<R | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const [loading, setLoading] = useState(false);
  // Always the function of the latest render, so a run uses the page's current inputs.
  const fnRef = useRef(fn);
  fnRef.current = fn;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async (...args: A): Promise<R | null> => {
    setLoading(true);
    setError(null);
    try {
      const result = await fnRef.current(...args);
      if (mounted.current) setData(result);
      return result;
    } catch (e) {
      if (mounted.current) setError(toCommandError(e));
      return null;
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  return { data, error, loading, run, setData, setError };
}

/** useAction plus one run when the page is shown and whenever a dependency changes. */
export function useLoadedAction<R>(fn: () => Promise<R>, deps: DependencyList = []): ActionState<[], R> {
  const action = useAction(fn);
  const { run } = action;
  useEffect(() => {
    void run();
    // Runs on the dependencies the page names, not on the function, which changes every render.
  }, deps);
  return action;
}
