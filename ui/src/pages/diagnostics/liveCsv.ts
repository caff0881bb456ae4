// The live-data CSV file: the sample time in UTC with milliseconds, then one column per PID with
// its raw number.
import { toCsv, type CsvCell } from "../../frame/csv";
import { sampleMember, type Sample } from "./live";
import type { SupportedPid } from "../../frame/types";

export const LIVE_CSV_NAME = "live-data.csv";
export const CSV_KIND = { ext: "csv", label: "CSV" } as const;

/** "rpm [rpm]" for a PID the supported list knows; "66 []" for one it does not. */
export function csvColumnTitle(pid: number, supported: readonly SupportedPid[]): string {
  const entry = supported.find((e) => e.pid === pid);
  return entry ? `${entry.key} [${entry.unit}]` : `${pid} []`;
}

export function liveCsv(pids: readonly number[], samples: readonly Sample[], supported: readonly SupportedPid[]): string {
  const rows: CsvCell[][] = [["timestamp_iso", ...pids.map((pid) => csvColumnTitle(pid, supported))]];
  for (const sample of samples) {
    rows.push([new Date(sample.t).toISOString(), ...pids.map((pid) => sample[sampleMember(pid)])]);
  }
  return toCsv(rows);
}
