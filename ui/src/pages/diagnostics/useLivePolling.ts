// The live page's polling: one read of the chosen PIDs per cycle while started, the readings held
// per PID with their extremes and errors, and the bounded run of samples the charts draw.
import { useState } from "react";
import { core } from "../../frame/commands";
import { toCommandError, type CommandError } from "../../frame/commandError";
import { useCycleLoop, type CycleContext } from "../../frame/cycleLoop";
import type { ReadPidsResult } from "../../frame/types";
import {
  appendBounded,
  errorsByPid,
  holdReadings,
  makeSample,
  nextCycleDelay,
  SAMPLE_LIMIT,
  updateExtremes,
  type Extremes,
  type HeldReadings,
  type Sample,
} from "./live";

export interface LivePollingInput {
  selection: number[];
  started: boolean;
  interval: number;
  /** Called when the loop stops on its own (a failed cycle). */
  onEnded: () => void;
  /** Every sample taken, after the readings are held. */
  onSample: (sample: Sample) => void;
  /** Further values whose change starts the next cycle at once. */
  restartOn: readonly unknown[];
}

export interface LivePolling {
  held: HeldReadings;
  extremes: Record<number, Extremes>;
  pidErrors: Record<number, CommandError>;
  samples: Sample[];
  loopError: CommandError | null;
}

export function useLivePolling({ selection, started, interval, onEnded, onSample, restartOn }: LivePollingInput): LivePolling {
  const [held, setHeld] = useState<HeldReadings>({});
  const [extremes, setExtremes] = useState<Record<number, Extremes>>({});
  const [pidErrors, setPidErrors] = useState<Record<number, CommandError>>({});
  const [samples, setSamples] = useState<Sample[]>([]);
  const [loopError, setLoopError] = useState<CommandError | null>(null);

  const cycle = async (ctx: CycleContext): Promise<boolean> => {
    const pids = selection;
    if (pids.length === 0) return true;
    let result: ReadPidsResult;
    try {
      result = await core.obd_read_pids({ pids });
    } catch (e) {
      if (ctx.current()) setLoopError(toCommandError(e));
      return false;
    }
    if (!ctx.current()) return true;
    const now = Date.now();
    setHeld((h) => holdReadings(h, result.readings, now));
    setExtremes((x) => updateExtremes(x, result.readings));
    setPidErrors(errorsByPid(result.errors));
    const sample = makeSample(result.readings, now);
    setSamples((buffer) => appendBounded(buffer, sample, SAMPLE_LIMIT));
    onSample(sample);
    setLoopError(null);
    return true;
  };

  useCycleLoop(started, cycle, (cycleMs) => nextCycleDelay(interval, cycleMs), onEnded, [
    selection.join(","),
    interval,
    ...restartOn,
  ]);

  return { held, extremes, pidErrors, samples, loopError };
}
