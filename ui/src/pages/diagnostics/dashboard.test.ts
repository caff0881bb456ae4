import { describe, expect, it } from "vitest";
import { sessionVehicleText, type SessionRow } from "./dashboard";

describe("recent sessions", () => {
  const row = (change: Partial<SessionRow>): SessionRow => ({
    id: 1,
    started_at: 1,
    make: null,
    model: null,
    vin: null,
    interface_name: "DEMO",
    dtc_count: 0,
    is_demo: 1,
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
