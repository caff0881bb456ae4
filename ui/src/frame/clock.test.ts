import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readingAge } from "../pages/diagnostics/live";
import { createTicker } from "./clock";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe("the ticking clock", () => {
  it("ticks while watched, with the time of each tick, and stops when the last watcher goes", () => {
    const ticker = createTicker(250);
    const seen: number[] = [];
    const stopA = ticker.subscribe(() => seen.push(ticker.now()));
    const stopB = ticker.subscribe(() => undefined);
    vi.advanceTimersByTime(1000);
    expect(seen).toEqual([250, 500, 750, 1000].map((ms) => 1_700_000_000_000 + ms));

    stopA();
    vi.advanceTimersByTime(500);
    expect(seen).toHaveLength(4);
    expect(ticker.now()).toBe(1_700_000_001_500); // B still watches, so the clock still runs
    stopB();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(ticker.now()).toBe(1_700_000_001_500);
  });

  it("starts from the present when watched again after a pause", () => {
    const ticker = createTicker(250);
    ticker.subscribe(() => undefined)();
    vi.advanceTimersByTime(10_000);
    const stop = ticker.subscribe(() => undefined);
    expect(ticker.now()).toBe(1_700_000_010_000);
    stop();
  });
});

describe("the age of a live reading after polling stops", () => {
  // A reading taken just before Pause (or a failed cycle): nothing redraws the page but the
  // clock, and at every tick the age is worked out anew.
  it.each([
    [500, 2000, 2001],
    [200, 1100, 1101],
  ])("at the interval %i it counts up to %i ms, then reads stale", (interval, lastMs, staleMs) => {
    const taken = Date.now();
    const ticker = createTicker(1);
    const shown: string[] = [];
    const stop = ticker.subscribe(() => {
      const age = readingAge(ticker.now(), taken, interval);
      shown.push(age.stale ? "stale" : `${age.ms} ms`);
    });
    vi.advanceTimersByTime(staleMs + 50);
    stop();
    expect(shown[249]).toBe("250 ms");
    expect(shown[lastMs - 1]).toBe(`${lastMs} ms`);
    expect(shown[staleMs - 1]).toBe("stale");
    expect(shown.at(-1)).toBe("stale");
  });
});
