import { describe, expect, it } from "vitest";
import { batteryVerdict, shownVoltage, voltsText } from "./battery";

describe("the battery verdict", () => {
  it.each([
    [12.7, false, "rest_full", "ok"],
    [12.6, false, "rest_full", "ok"],
    [12.59, false, "rest_good", "ok"],
    [12.4, false, "rest_good", "ok"],
    [12.39, false, "rest_half", "warn"],
    [12.2, false, "rest_half", "warn"],
    [12.19, false, "rest_low", "err"],
    [13.19, true, "charging_low", "warn"],
    [13.2, true, "charging_ok", "ok"],
    [14.9, true, "charging_ok", "ok"],
    [14.91, true, "charging_high", "err"],
  ] as const)("%f V (engine running: %s) is %s", (volts, running, key, tone) => {
    expect(batteryVerdict(volts, running)).toEqual({ key, tone });
  });
});

describe("the battery reading", () => {
  it.each([
    [[], null],
    [[{ t: 1, adapter: 12.1 }, { t: 2, adapter: 12.45, ecu: 13.9 }], 12.45],
    [[{ t: 1, adapter: 12.1 }, { t: 2, ecu: 13.9 }], 13.9],
    [[{ t: 1, adapter: 12.1 }, { t: 2 }], null],
  ])("of %j shows %s", (points, volts) => {
    expect(shownVoltage(points)).toBe(volts);
  });

  it("writes volts with two decimals, or a dash", () => {
    expect([voltsText(12.4), voltsText(13.906), voltsText(undefined), voltsText(null)]).toEqual(["12.40", "13.91", "—", "—"]);
  });
});
