// The trouble-code page's rules over a read of the generic OBD-II codes.
import { isOk, unitErrorsOf, type PartResult } from "../../frame/commandError";
import type { EventLevel } from "../../frame/store";
import type { ObdDtc, ObdDtcKind, ObdDtcsResult } from "../../frame/types";

export const DTC_KINDS: readonly ObdDtcKind[] = ["confirmed", "pending", "permanent"];

export type DtcTab = ObdDtcKind | "freeze_frame" | "monitors";

export const DTC_TABS: readonly DtcTab[] = [...DTC_KINDS, "freeze_frame", "monitors"];

/** A kind's tab label: the kind, then the number of codes when that kind could be read. */
export function kindTabLabel(label: string, part: PartResult<ObdDtc[]> | undefined): string {
  return isOk(part) ? `${label} (${part.ok.length})` : label;
}

/**
 * The event-log entry of a read: it counts the confirmed codes, none when they failed to read. A
 * unit whose answer was cut short makes it a warning even without codes: its codes are unknown.
 */
export function dtcsReadEvent(result: ObdDtcsResult): { level: EventLevel; count: number } {
  const count = isOk(result.confirmed) ? result.confirmed.ok.length : 0;
  const cutShort = DTC_KINDS.some((kind) => unitErrorsOf(result[kind]).length > 0);
  return { level: count > 0 || cutShort ? "warn" : "ok", count };
}

/** The text of a kind's tab without codes: "none found" only when every unit answered in full. */
export function noCodesKey(part: PartResult<ObdDtc[]>): string {
  return unitErrorsOf(part).length > 0 ? "dtc.none_from_complete" : "dtc.none";
}
