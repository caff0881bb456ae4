// The rules of the battery page: the voltage history and the lead-acid verdict.
import type { Tone } from "../../components/tone";
import { MISSING } from "../../format/format";

/** One battery cycle: when, the adapter's supply voltage and the engine unit's module voltage. */
export interface BatteryPoint {
  t: number;
  adapter?: number;
  ecu?: number;
}

export const BATTERY_HISTORY_LIMIT = 300;
/** The battery loop waits this long after each cycle. */
export const BATTERY_CYCLE_GAP_MS = 1000;
/** PID 0x42, the control module voltage. */
export const MODULE_VOLTAGE_PID = 0x42;

export type VerdictKey = "charging_low" | "charging_high" | "charging_ok" | "rest_full" | "rest_good" | "rest_half" | "rest_low";

export interface Verdict {
  key: VerdictKey;
  tone: Tone;
}

/** The voltage shown: the last point's adapter value, else its module value. */
export function shownVoltage(points: readonly BatteryPoint[]): number | null {
  const last = points[points.length - 1];
  return last?.adapter ?? last?.ecu ?? null;
}

/** The lead-acid verdict for a voltage, with the engine running (charging) or at rest. */
export function batteryVerdict(volts: number, engineRunning: boolean): Verdict {
  if (engineRunning) {
    if (volts < 13.2) return { key: "charging_low", tone: "warn" };
    if (volts > 14.9) return { key: "charging_high", tone: "err" };
    return { key: "charging_ok", tone: "ok" };
  }
  if (volts >= 12.6) return { key: "rest_full", tone: "ok" };
  if (volts >= 12.4) return { key: "rest_good", tone: "ok" };
  if (volts >= 12.2) return { key: "rest_half", tone: "warn" };
  return { key: "rest_low", tone: "err" };
}

/** A voltage with two decimals, or "—" without one. */
export function voltsText(volts: number | null | undefined): string {
  return typeof volts === "number" && Number.isFinite(volts) ? volts.toFixed(2) : MISSING;
}
