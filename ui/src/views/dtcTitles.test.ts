import { describe, expect, it } from "vitest";
import { DTC_TITLES, lookupDtcTitle } from "./dtcTitles";

describe("trouble-code title table", () => {
  it("holds 62 distinct generic codes, each titled in both languages", () => {
    expect(DTC_TITLES).toHaveLength(62);
    expect(new Set(DTC_TITLES.map((r) => r.code)).size).toBe(62);
    for (const row of DTC_TITLES) {
      expect(row.code, row.code).toMatch(/^[PCBU][0-9A-F]{4}$/);
      // A manufacturer-specific row could never be found by the lookup.
      expect(row.code[1], row.code).not.toMatch(/[13]/);
      expect(row.en.trim(), row.code).not.toBe("");
      expect(row.sq.trim(), row.code).not.toBe("");
      expect(row.sq, row.code).not.toBe(row.en);
    }
  });

  it("keeps its order from P0010 to C0035", () => {
    expect(DTC_TITLES[0]?.code).toBe("P0010");
    expect(DTC_TITLES.at(-1)?.code).toBe("C0035");
    expect(DTC_TITLES.findIndex((r) => r.code === "P2002")).toBe(56);
  });
});

describe("lookupDtcTitle", () => {
  it.each([
    ["P0171", "sq", "Përzierja shumë e varfër (Banka 1)"],
    ["P0171", "en", "System Too Lean (Bank 1)"],
    ["p0171", "en", "System Too Lean (Bank 1)"],
    ["P0171-00", "en", "System Too Lean (Bank 1)"],
    ["C0035-00", "en", "Left Front Wheel Speed Sensor Circuit"],
    ["P0011", "en", '"A" Camshaft Position – Timing Over-Advanced or System Performance (Bank 1)'],
    ["U0155", "sq", "U humb komunikimi me njësinë e kontrollit të panelit të instrumenteve (IPC)"],
    // Any language other than Albanian reads the English title.
    ["P0300", "de", "Random/Multiple Cylinder Misfire Detected"],
  ])("%s in %s is found", (code, lang, title) => {
    expect(lookupDtcTitle(code, lang)).toEqual({ found: true, title });
  });

  it.each([
    ["P1234", true],
    ["U3000", true],
    ["p1171", true],
    ["P3000-1A", true],
    ["P0999", false],
    ["B1234", true],
    ["B0001", false],
    ["P017", false],
    ["", false],
  ])("%s is not found (manufacturer-specific: %s)", (code, manufacturerSpecific) => {
    expect(lookupDtcTitle(code, "en")).toEqual({ found: false, manufacturerSpecific });
  });
});
