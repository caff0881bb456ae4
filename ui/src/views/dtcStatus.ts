// The UDS trouble-code status byte: one flag per bit, bit 0 first.
import type { Tone } from "../components/tone";
import { hex2 } from "../format/format";

export const DTC_STATUS_BITS = [
  "test_failed",
  "test_failed_this_cycle",
  "pending",
  "confirmed",
  "not_completed_since_clear",
  "failed_since_clear",
  "not_completed_this_cycle",
  "warning_indicator",
] as const;

export type DtcStatusBit = (typeof DTC_STATUS_BITS)[number];

/** The names of the set bits, from bit 0 to bit 7. */
export function decodeDtcStatus(status: number): DtcStatusBit[] {
  return DTC_STATUS_BITS.filter((_, bit) => (status >> bit) & 1);
}

/** A failure that is there now or was confirmed is an error; one still being matured a warning. */
export function dtcStatusTone(bit: DtcStatusBit): Tone {
  if (bit === "confirmed" || bit === "test_failed") return "err";
  if (bit === "pending") return "warn";
  return "neutral";
}

/** The byte as the technician reads it in the service documentation: "0x09". */
export const statusByteText = (status: number): string => `0x${hex2(status)}`;
