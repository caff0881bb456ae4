// The report of a coding write (raw coding and one-click procedures) as the pages read it.
import type { Tone } from "../components/tone";

export const WRITE_STATUSES = [
  "blocked",
  "rejected",
  "unknown",
  "accepted_unverified",
  "verification_mismatch",
  "verified",
] as const;

export type WriteStatus = (typeof WRITE_STATUSES)[number];

/** The ladder of the verified write, in the order its steps are reached. */
export const WRITE_STEPS = [
  "read_current",
  "current_matches_backup",
  "extended_session",
  "write_request_sent",
  "ecu_accepted",
  "read_back",
  "read_back_matches",
] as const;

export interface WriteReport {
  status: WriteStatus;
  /** Present for every status but "verification_mismatch" and "verified". */
  reason?: string;
  /** Present for "verification_mismatch": the coding the unit holds now. */
  read_back?: string;
  original: string;
  proposed: string;
  steps: string[];
}

const TONES: Record<WriteStatus, Tone> = {
  verified: "ok",
  blocked: "warn",
  rejected: "err",
  unknown: "err",
  accepted_unverified: "warn",
  verification_mismatch: "err",
};

/**
 * The tone of a status. A status this interface does not know is shown as an error: claiming
 * success or a harmless outcome for it could hide a changed unit.
 */
export function writeStatusTone(status: string): Tone {
  return Object.prototype.hasOwnProperty.call(TONES, status) ? TONES[status as WriteStatus] : "err";
}

/** The technical line of a report: its reason, or, without one, the coding read back; null when empty. */
export function writeReportDetail(report: Pick<WriteReport, "reason" | "read_back">): string | null {
  const value = "reason" in report && report.reason !== undefined ? report.reason : report.read_back;
  return typeof value === "string" && value !== "" ? value : null;
}

/**
 * Whether the unit may hold another coding after a write with this status. Only a write refused
 * before its request went out ("blocked") or refused by the unit ("rejected") surely left it as it
 * was; any other status, one this interface does not know too, may have changed it.
 */
export function writeMayHaveChanged(status: string): boolean {
  return status !== "blocked" && status !== "rejected";
}
