// The rules of the three service pages: which kind each shows, when a run may start, and the
// ladder of stages the page plays back after the host's answer.
import type { PageId } from "../../frame/pages";

export type ServicePageId = Extract<PageId, "output_tests" | "basic_settings" | "service">;
export type ServiceKind = "output_test" | "basic_setting" | "service";

export const SERVICE_KIND_OF_PAGE: Record<ServicePageId, ServiceKind> = {
  output_tests: "output_test",
  basic_settings: "basic_setting",
  service: "service",
};

export interface ServiceProcedure {
  id: string;
  kind: string;
  module: string;
  verified: boolean;
  demo_only: boolean;
  risk: string;
  preconditions: string[];
  equipment: string[];
  steps: string[];
}

export interface ServiceEntry {
  procedure: ServiceProcedure;
  executable: boolean;
  reasons: string[];
}

export interface ServiceRunResult {
  ladder: string[];
  final: string;
  is_demo: boolean;
}

export const SERVICE_LADDER = ["request_sent", "ecu_accepted", "running", "ecu_reported_completion", "verified"] as const;

/** How long the page dwells on each stage of the ladder. */
export const STAGE_DELAY_MS = 350;

/** The header's busy text while a procedure runs: each kind says what it does. */
export function serviceBusyKey(kind: string): string {
  return (Object.values(SERVICE_KIND_OF_PAGE) as string[]).includes(kind) ? `busy.run_${kind}` : "busy.run_service";
}

/** Ticks or unticks a precondition; the ticked ones stay in the order they were ticked. */
export function tickPrecondition(ticked: readonly string[], id: string, on: boolean): string[] {
  if (on) return ticked.includes(id) ? [...ticked] : [...ticked, id];
  return ticked.filter((t) => t !== id);
}

/** A run may start for an executable entry once it is confirmed and every precondition is ticked. */
export function canRunService(entry: ServiceEntry, confirmed: boolean, ticked: readonly string[]): boolean {
  return entry.executable && confirmed && entry.procedure.preconditions.every((p) => ticked.includes(p));
}

export type StageMark = "done" | "active" | "pending";

/**
 * The mark of one stage: reached (at or before the reached stage), in progress (the next one
 * while the run goes on) or not yet. `reached` is the index of the reached stage, -1 for none.
 */
export function stageMark(index: number, reached: number, running: boolean): StageMark {
  if (index <= reached) return "done";
  if (running && index === reached + 1) return "active";
  return "pending";
}

/**
 * Plays the returned ladder back: each stage in turn becomes the reached one, then the page
 * waits. A stage the page does not know is skipped. Stops early when `stopped` turns true.
 */
export async function playLadder(
  ladder: readonly string[],
  reach: (index: number) => void,
  wait: (ms: number) => Promise<void>,
  stopped: () => boolean = () => false,
): Promise<void> {
  for (const stage of ladder) {
    if (stopped()) return;
    const index = (SERVICE_LADDER as readonly string[]).indexOf(stage);
    if (index < 0) continue;
    reach(index);
    await wait(STAGE_DELAY_MS);
  }
}
