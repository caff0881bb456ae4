// A clock for what ages on screen (the age of a live reading): it ticks only while something
// shows it, so a value keeps getting older even when nothing else redraws the page.
import { useSyncExternalStore } from "react";

export interface Ticker {
  /** The time of the last tick (or of the first watcher's arrival). */
  now(): number;
  /** Watches the clock; the returned function stops watching. The last one to go stops it. */
  subscribe(listener: () => void): () => void;
}

export function createTicker(periodMs: number, clock: () => number = Date.now): Ticker {
  const listeners = new Set<() => void>();
  let timer: ReturnType<typeof setInterval> | null = null;
  let current = clock();
  return {
    now: () => current,
    subscribe(listener) {
      listeners.add(listener);
      if (timer === null) {
        current = clock();
        timer = setInterval(() => {
          current = clock();
          for (const l of [...listeners]) l();
        }, periodMs);
      }
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && timer !== null) {
          clearInterval(timer);
          timer = null;
        }
      };
    },
  };
}

/** The clock behind the ages on the pages: four ticks a second. */
export const ageTicker = createTicker(250);

/** Redraws the calling component on every tick of the clock and gives the tick's time. */
export function useTicker(ticker: Ticker = ageTicker): number {
  return useSyncExternalStore(ticker.subscribe, ticker.now);
}
