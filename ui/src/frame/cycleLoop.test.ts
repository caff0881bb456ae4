import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCycleLoop, type CycleContext } from "./cycleLoop";

// A loop whose cycles end when the test says so; the clock is the fake timers' clock.
function harness(delayAfter: (ms: number) => number = (ms) => Math.max(0, 500 - ms)) {
  const starts: number[] = [];
  const contexts: CycleContext[] = [];
  const finishers: ((goOn: boolean) => void)[] = [];
  const onEnded = vi.fn();
  const loop = createCycleLoop({
    cycle: (ctx) => {
      starts.push(Date.now());
      contexts.push(ctx);
      return new Promise<boolean>((resolve) => finishers.push(resolve));
    },
    delayAfter,
    onEnded,
    now: () => Date.now(),
  });
  /** Ends the cycle in flight after it took `ms`, and lets the loop react. */
  const finish = async (ms: number, goOn = true) => {
    await vi.advanceTimersByTimeAsync(ms);
    finishers[finishers.length - 1](goOn);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { loop, starts, contexts, finish, onEnded, inFlight: () => finishers.length };
}

describe("the polling loop", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  it("starts with a cycle at once and counts the interval from one cycle's start to the next", async () => {
    const h = harness();
    h.loop.start();
    expect(h.starts).toEqual([0]);
    await h.finish(120);
    await vi.advanceTimersByTimeAsync(379);
    expect(h.starts).toEqual([0]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.starts).toEqual([0, 500]);
  });

  it("runs the next cycle at once after a cycle longer than the interval", async () => {
    const h = harness();
    h.loop.start();
    await h.finish(650);
    expect(h.starts).toEqual([0, 650]);
  });

  it("stopping cancels the pending cycle, and a cycle still in flight is no longer current", async () => {
    const h = harness();
    h.loop.start();
    await h.finish(100);
    h.loop.stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.starts).toEqual([0]);

    h.loop.start();
    expect(h.contexts[1].current()).toBe(true);
    h.loop.stop();
    expect(h.contexts[1].current()).toBe(false);
    await h.finish(10);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.starts).toHaveLength(2);
  });

  it("a restart while a cycle is in flight runs the next right after it, never beside it", async () => {
    const h = harness();
    h.loop.start();
    await vi.advanceTimersByTimeAsync(50);
    h.loop.restart();
    h.loop.restart();
    expect(h.inFlight()).toBe(1);
    await h.finish(50);
    expect(h.starts).toEqual([0, 100]);
    expect(h.contexts[0].current()).toBe(true);
  });

  it("a restart between cycles cancels the wait and runs a cycle at once", async () => {
    const h = harness();
    h.loop.start();
    await h.finish(100);
    await vi.advanceTimersByTimeAsync(200);
    h.loop.restart();
    expect(h.starts).toEqual([0, 300]);
    await h.finish(100);
    await vi.advanceTimersByTimeAsync(400);
    expect(h.starts).toEqual([0, 300, 800]);
  });

  it("ends by itself when a cycle fails, and tells so", async () => {
    const h = harness();
    h.loop.start();
    await h.finish(100, false);
    expect(h.loop.running).toBe(false);
    expect(h.onEnded).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.starts).toEqual([0]);
  });

  it("stopped and started again during a cycle, it goes on once that cycle ends", async () => {
    const h = harness(() => 1000);
    h.loop.start();
    h.loop.stop();
    h.loop.start();
    expect(h.inFlight()).toBe(1);
    await h.finish(30);
    expect(h.starts).toEqual([0, 30]);
    expect(h.contexts[0].current()).toBe(false);
    expect(h.contexts[1].current()).toBe(true);
  });
});
