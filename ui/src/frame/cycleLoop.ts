// A polling loop on the page's own timer: one cycle at a time, the next one scheduled when the
// previous has ended. The core starts no timers; the pages that watch the vehicle run these.
import { useEffect, useRef } from "react";

export interface CycleContext {
  /** True while the loop that started this cycle has not been stopped since. */
  current(): boolean;
}

export interface CycleLoopOptions {
  /** One cycle; resolving to false ends the loop (a failure that stops polling). */
  cycle: (ctx: CycleContext) => Promise<boolean>;
  /** Wait after a cycle that took `cycleMs` before the next starts. */
  delayAfter: (cycleMs: number) => number;
  /** Told when the loop ends by itself (a cycle returned false or threw). */
  onEnded?: () => void;
  now?: () => number;
}

export interface CycleLoop {
  /** Starts with a cycle at once; nothing when already running. */
  start(): void;
  /** Cancels the pending cycle; a cycle in flight finishes but is no longer current. */
  stop(): void;
  /**
   * Cancels the pending cycle and, while running, runs one at once (after the cycle in flight,
   * when there is one, so cycles never overlap).
   */
  restart(): void;
  readonly running: boolean;
}

export function createCycleLoop(options: CycleLoopOptions): CycleLoop {
  const now = options.now ?? (() => performance.now());
  let running = false;
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight = false;
  let again = false;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const end = () => {
    running = false;
    generation++;
    options.onEnded?.();
  };

  const run = async () => {
    timer = null;
    inFlight = true;
    const mine = generation;
    const started = now();
    let goOn = true;
    try {
      goOn = await options.cycle({ current: () => running && generation === mine });
    } catch {
      goOn = false;
    }
    inFlight = false;
    if (!running) return;
    if (generation !== mine) {
      // Stopped and started again while this cycle was in flight: the new run begins now.
      again = false;
      void run();
      return;
    }
    if (!goOn) {
      end();
      return;
    }
    if (again) {
      again = false;
      void run();
      return;
    }
    timer = setTimeout(() => void run(), options.delayAfter(now() - started));
  };

  const kick = () => {
    cancelTimer();
    if (inFlight) again = true;
    else void run();
  };

  return {
    start() {
      if (running) return;
      running = true;
      generation++;
      kick();
    },
    stop() {
      if (!running) return;
      running = false;
      generation++;
      again = false;
      cancelTimer();
    },
    restart() {
      if (running) kick();
    },
    get running() {
      return running;
    },
  };
}

/**
 * A cycle loop owned by a component: it runs while `active` is true, starts over at once when one
 * of `restartOn` changes, and stops when the component goes. The latest `cycle` is always used.
 */
export function useCycleLoop(
  active: boolean,
  cycle: CycleLoopOptions["cycle"],
  delayAfter: CycleLoopOptions["delayAfter"],
  onEnded: () => void,
  restartOn: readonly unknown[] = [],
): void {
  const latest = useRef({ cycle, delayAfter, onEnded });
  latest.current = { cycle, delayAfter, onEnded };
  const loopRef = useRef<CycleLoop | null>(null);
  if (loopRef.current === null) {
    loopRef.current = createCycleLoop({
      cycle: (ctx) => latest.current.cycle(ctx),
      delayAfter: (ms) => latest.current.delayAfter(ms),
      onEnded: () => latest.current.onEnded(),
    });
  }
  const loop = loopRef.current;

  useEffect(() => () => loop.stop(), [loop]);

  useEffect(() => {
    if (active) loop.start();
    else loop.stop();
  }, [active, loop]);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    loop.restart();
    // The values themselves are the dependencies: any change starts the next cycle at once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, restartOn);
}
