import { describe, expect, it } from "vitest";
import type { ObdDtc, ObdDtcsResult } from "../../frame/types";
import { dtcsReadEvent, kindTabLabel } from "./dtc";

const dtc = (code: string, kind: ObdDtc["kind"]): ObdDtc => ({ code, raw: code.slice(1), kind, ecu: "7E8" });
type Part = ObdDtcsResult["confirmed"];
const notSupported: Part = { error: { code: "not_supported.mode_0a", message: "not supported: mode_0a" } };

function resultWith(confirmed: ObdDtcsResult["confirmed"]): ObdDtcsResult {
  return {
    confirmed,
    pending: { ok: [dtc("P0420", "pending")] },
    permanent: notSupported,
    freeze_frame: { ok: { dtc: null, values: [] } },
    is_demo: false,
  };
}

describe("kindTabLabel", () => {
  it.each<[Part | undefined, string]>([
    [{ ok: [dtc("P0171", "confirmed"), dtc("P0300", "confirmed")] }, "Confirmed (2)"],
    [{ ok: [] }, "Confirmed (0)"],
    [notSupported, "Confirmed"],
    [undefined, "Confirmed"],
  ])("%j gives %s", (part, label) => {
    expect(kindTabLabel("Confirmed", part)).toBe(label);
  });
});

describe("dtcsReadEvent", () => {
  it.each<[Part, string, number]>([
    [{ ok: [dtc("P0171", "confirmed"), dtc("P0300", "confirmed")] }, "warn", 2],
    // Pending codes alone do not make the read a warning.
    [{ ok: [] }, "ok", 0],
    [{ error: { code: "timeout", message: "timeout" } }, "ok", 0],
  ])("confirmed %j logs %s with %i", (confirmed, level, count) => {
    expect(dtcsReadEvent(resultWith(confirmed))).toEqual({ level, count });
  });
});
