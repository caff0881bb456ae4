import { describe, expect, it } from "vitest";
import type { ObdDtc, ObdDtcsResult } from "../../frame/types";
import { dtcsReadEvent, kindTabLabel, noCodesKey } from "./dtc";

const dtc = (code: string, kind: ObdDtc["kind"]): ObdDtc => ({ code, raw: code.slice(1), kind, ecu: "7E8" });
type Part = ObdDtcsResult["confirmed"];
const notSupported: Part = { error: { code: "not_supported.mode_0a", message: "not supported: mode_0a" } };
const cutShort = [{ ecu: "7E9", error: { code: "malformed", message: "malformed response: incomplete message from 7E9: 6 of 20 bytes" } }];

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
    // A unit cut short may hold codes nobody has seen: never an all-clear.
    [{ ok: [], unit_errors: cutShort }, "warn", 0],
  ])("confirmed %j logs %s with %i", (confirmed, level, count) => {
    expect(dtcsReadEvent(resultWith(confirmed))).toEqual({ level, count });
  });
});

describe("noCodesKey", () => {
  it.each<[Part, string]>([
    [{ ok: [] }, "dtc.none"],
    [{ ok: [], unit_errors: [] }, "dtc.none"],
    [{ ok: [], unit_errors: cutShort }, "dtc.none_from_complete"],
  ])("%j says %s", (part, key) => {
    expect(noCodesKey(part)).toBe(key);
  });
});
