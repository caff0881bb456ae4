import { describe, expect, it } from "vitest";
import { pidNumberText } from "./pidValue";

describe("pidNumberText", () => {
  it.each([
    [90, "°C", "C", "km", "90", "°C"],
    [90, "°C", "F", "km", "194", "°F"],
    [-0.04, "%", "C", "km", "0.0", "%"],
    [50, "km/h", "C", "mi", "31", "mph"],
    [12.4567, "V", "C", "km", "12.457", "V"],
    [null, "°C", "F", "km", "—", ""],
    [Number.NaN, "rpm", "C", "km", "—", ""],
  ] as const)("%s %s with %s/%s reads %s %s", (value, unit, temp, dist, text, shownUnit) => {
    expect(pidNumberText(value, unit, temp, dist)).toEqual({ text, unit: shownUnit });
  });
});
