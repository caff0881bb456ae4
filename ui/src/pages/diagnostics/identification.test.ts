import { describe, expect, it } from "vitest";
import { blankVehicle, type Vehicle } from "../../frame/types";
import { makeFromVin, readVin, recordForVin, type VehicleInfo } from "./identification";

describe("make from a VIN", () => {
  it.each([
    ["WVWZZZ1KZAW000001", "Volkswagen"],
    ["wvwzzz1kzaw000001", "Volkswagen"],
    ["3VWxx", "Volkswagen"],
    ["WV2ZZZ7HZ8H000001", "Volkswagen Commercial Vehicles"],
    ["TRUZZZ8N011000001", "Audi"],
    ["VSSZZZ6JZ9R000001", "SEAT"],
    ["tmbjj7ne0e0000001", "Škoda"],
    ["DEMVEH00000000001", null],
    ["WBA12345678901234", null],
    ["WV", null],
    ["", null],
    [null, null],
  ])("%j gives %j", (vin, make) => {
    expect(makeFromVin(vin)).toBe(make);
  });
});

describe("the VIN of a read", () => {
  const info = (vin: VehicleInfo["vin"]): VehicleInfo => ({ vin, calibration_id: { ok: "" }, protocol: null, is_demo: false });
  it("is the ok member, else none", () => {
    expect(readVin(info({ ok: "DEMVEH00000000001" }))).toBe("DEMVEH00000000001");
    expect(readVin(info({ error: { code: "no_data", message: "no_data" } }))).toBeNull();
    expect(readVin(null)).toBeNull();
  });
});

describe("the record a read VIN is saved into", () => {
  const VW = "WVWZZZ1KZAW000001";
  const DEMO = "DEMVEH00000000001";
  const real: Vehicle = { ...blankVehicle(), id: 4, make: "", model: "Golf", registration: "AA 1", sources: { model: "manual" } };

  it.each([
    ["the current real record without a VIN", real, false, VW, 4],
    ["the current real record with the same VIN", { ...real, vin: VW }, false, VW, 4],
    ["a new record when the current one has another VIN", { ...real, vin: "WVWZZZ1KZAW000002" }, false, VW, null],
    ["a new DEMO record when the current one is real", real, true, DEMO, null],
    ["a new real record when the current one is a DEMO record", { ...real, is_demo: true }, false, VW, null],
    ["the current DEMO record on a DEMO connection", { ...real, is_demo: true, vin: DEMO }, true, DEMO, 4],
    ["a new record without a current vehicle", null, false, VW, null],
  ] as const)("keeps %s", (_name, current, isDemo, vin, id) => {
    const record = recordForVin(current, isDemo, vin);
    expect(record.id).toBe(id);
    expect(record.vin).toBe(vin);
    expect(record.is_demo).toBe(isDemo);
    expect(record.sources.vin).toBe("ecu");
    if (id === null) expect(record.model).toBe("");
    else expect(record.model).toBe("Golf");
  });

  it("adds the detected make only where the record has none", () => {
    expect(recordForVin(null, false, VW)).toMatchObject({ make: "Volkswagen", sources: { vin: "ecu", make: "detected" } });
    const kept = recordForVin({ ...real, make: "Golf owner's VW", sources: { make: "manual" } }, false, VW);
    expect(kept.make).toBe("Golf owner's VW");
    expect(kept.sources).toEqual({ make: "manual", vin: "ecu" });
    expect(recordForVin(null, true, DEMO)).toMatchObject({ make: "", sources: { vin: "ecu" } });
  });

  it("leaves the current vehicle's own sources alone", () => {
    const current = { ...real, sources: { model: "manual" } };
    recordForVin(current, false, VW);
    expect(current.sources).toEqual({ model: "manual" });
  });
});
