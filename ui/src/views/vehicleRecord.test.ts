import { describe, expect, it } from "vitest";
import { blankVehicle, type SessionRow, type Vehicle } from "../frame/types";
import {
  editTextField,
  isValidVin,
  makeModel,
  mileageFromInput,
  sessionVehicleText,
  sourceBadge,
  vinIsWrong,
  withManualSources,
} from "./vehicleRecord";

const vehicle = (change: Partial<Vehicle> = {}): Vehicle => ({ ...blankVehicle(), ...change });

describe("source badge", () => {
  it.each([
    ["ecu", true, "ok", "sources.ecu"],
    ["detected", true, "accent", "sources.detected"],
    ["manual", true, "neutral", "sources.manual"],
    ["imported", true, "warn", "sources.imported"],
    [undefined, true, "neutral", "sources.manual"],
    ["scanned", true, "neutral", "sources.scanned"],
    ["ecu", false, "neutral", "sources.unavailable"],
    [undefined, false, "neutral", "sources.unavailable"],
  ] as const)("source %s with a value: %s", (source, hasValue, tone, key) => {
    expect(sourceBadge(source, hasValue)).toEqual({ tone, key });
  });
});

describe("mileage typed into the editor", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["12.6", 13],
    ["12.4", 12],
    ["-5", 0],
    ["-0.4", 0],
    ["150000", 150000],
    ["abc", null],
  ])("%j is stored as %j", (typed, stored) => {
    expect(mileageFromInput(typed)).toBe(stored);
  });
});

describe("VIN form", () => {
  it.each([
    ["WVWZZZ1KZAW000001", true],
    ["DEMVEH00000000001", true],
    ["WVWZZZ1KZAW00000", false],
    ["WVWZZZ1KZAW0000011", false],
    ["WVWZZZ1KZOW000001", false],
    ["WVWZZZ1KZIW000001", false],
    ["WVWZZZ1KZQW000001", false],
    ["wvwzzz1kzaw000001", false],
    ["WVWZZZ1KZ-W000001", false],
  ])("%s valid: %s", (vin, valid) => {
    expect(isValidVin(vin)).toBe(valid);
  });

  it("lets an empty VIN through the editor but not a short one", () => {
    expect(vinIsWrong("")).toBe(false);
    expect(vinIsWrong("WVW")).toBe(true);
  });
});

describe("editing a text field", () => {
  it("writes the VIN in capitals and cuts it at 17 characters", () => {
    expect(editTextField(vehicle(), "vin", "wvwzzz1kzaw000001xyz").vin).toBe("WVWZZZ1KZAW000001");
  });

  it("cuts the other fields at 80 characters", () => {
    expect(editTextField(vehicle(), "model", "x".repeat(100)).model).toHaveLength(80);
  });

  it("turns a value read from the control unit into a typed one", () => {
    const edited = editTextField(vehicle({ vin: "WVWZZZ1KZAW000001", sources: { vin: "ecu", make: "detected" } }), "vin", "WVWZZZ1KZAW00000");
    expect(edited.sources).toEqual({ vin: "manual", make: "detected" });
  });

  it("leaves a field without a source without one until it is saved", () => {
    const edited = editTextField(vehicle(), "model", "Golf");
    expect(edited.sources).toEqual({});
    expect(withManualSources(edited).sources).toEqual({ model: "manual" });
  });

  it("does not change the record it was given", () => {
    const original = vehicle({ sources: { make: "detected" } });
    editTextField(original, "make", "Audi");
    expect(original).toEqual(vehicle({ sources: { make: "detected" } }));
  });
});

describe("sources on saving", () => {
  it("marks only filled text fields without a source as typed", () => {
    const saved = withManualSources(
      vehicle({ vin: "WVWZZZ1KZAW000001", make: "Volkswagen", model: "Golf", registration: "AA 1", notes: "x", mileage: 5, sources: { vin: "ecu", make: "detected" } }),
    );
    expect(saved.sources).toEqual({ vin: "ecu", make: "detected", model: "manual", registration: "manual" });
  });
});

describe("make and model", () => {
  it.each([
    [{ make: "Audi", model: "A4" }, "Audi A4"],
    [{ make: "Audi", model: null }, "Audi"],
    [{ make: null, model: "A4" }, "A4"],
    [{ make: "", model: "" }, ""],
    [{}, ""],
  ])("%j gives %j", (row, text) => {
    expect(makeModel(row)).toBe(text);
  });
});

describe("the vehicle a session was with", () => {
  const row = (change: Partial<SessionRow>): Pick<SessionRow, "make" | "model" | "vin"> => ({
    make: null,
    model: null,
    vin: "",
    ...change,
  });
  it.each([
    [{ make: "Audi", model: "A4", vin: "WAUZZZ8K9BA000001" }, "Audi A4"],
    [{ vin: "DEMVEH00000000001" }, "DEMVEH00000000001"],
    [{ vin: "" }, ""],
    [{}, ""],
  ])("name the vehicle of %j as %j", (change, text) => {
    expect(sessionVehicleText(row(change))).toBe(text);
  });
});
