import { describe, expect, it } from "vitest";
import { decodeDtcStatus, dtcStatusTone, statusByteText } from "./dtcStatus";

describe("trouble-code status byte", () => {
  it.each([
    [0x00, "0x00", []],
    [0x09, "0x09", ["test_failed", "confirmed"]],
    [0x04, "0x04", ["pending"]],
    [0x2f, "0x2F", ["test_failed", "test_failed_this_cycle", "pending", "confirmed", "failed_since_clear"]],
    [0x80, "0x80", ["warning_indicator"]],
    [
      0xff,
      "0xFF",
      [
        "test_failed",
        "test_failed_this_cycle",
        "pending",
        "confirmed",
        "not_completed_since_clear",
        "failed_since_clear",
        "not_completed_this_cycle",
        "warning_indicator",
      ],
    ],
  ])("%i reads %s with the bits %j from bit 0 up", (status, text, bits) => {
    expect(statusByteText(status)).toBe(text);
    expect(decodeDtcStatus(status)).toEqual(bits);
  });

  it("marks present and confirmed failures as errors, pending ones as warnings", () => {
    expect(decodeDtcStatus(0xff).map(dtcStatusTone)).toEqual([
      "err",
      "neutral",
      "warn",
      "err",
      "neutral",
      "neutral",
      "neutral",
      "neutral",
    ]);
  });
});
