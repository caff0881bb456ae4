// What a control-unit scan found, as the scan page counts and reports it.
import { isOk } from "../../frame/commandError";
import type { EventLevel } from "../../frame/store";
import type { ScanResult } from "../../frame/types";

export interface ScanSummary {
  responded: number;
  silent: number;
  /** Codes of the units whose fault memory was read; a failed read counts none. */
  faults: number;
}

export function summarizeScan(scan: ScanResult): ScanSummary {
  let responded = 0;
  let faults = 0;
  for (const unit of scan.modules) {
    if (unit.ident.responded) responded += 1;
    if (isOk(unit.dtcs)) faults += unit.dtcs.ok.length;
  }
  return { responded, silent: scan.modules.length - responded, faults };
}

/** The event-log entry of a finished scan: a warning as soon as one fault was found. */
export function scanDoneEvent(summary: ScanSummary): { level: EventLevel; params: { modules: number; faults: number } } {
  return {
    level: summary.faults > 0 ? "warn" : "ok",
    params: { modules: summary.responded, faults: summary.faults },
  };
}

/** Seconds with one decimal, as the duration badge shows them. */
export const scanSeconds = (durationMs: number): string => (durationMs / 1000).toFixed(1);
