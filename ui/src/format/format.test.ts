import { afterEach, describe, expect, it, vi } from "vitest";
import { convertUnit, formatDateTime, formatDecimals, hex2, orDash } from "./format";

describe("convertUnit", () => {
  it.each([
    [100, "°C", "F", "km", 212, "°F"],
    [-40, "°C", "F", "km", -40, "°F"],
    [90, "°C", "C", "mi", 90, "°C"],
    [100, "km", "C", "mi", 62.1371, "mi"],
    [100, "km/h", "C", "mi", 62.1371, "mph"],
    [100, "km/h", "F", "km", 100, "km/h"],
    [50, "mph", "C", "mi", 50, "mph"],
    [50, "mi", "C", "km", 50, "mi"],
    [50, "mi", "C", "mi", 50, "mi"],
    [14.2, "V", "F", "mi", 14.2, "V"],
  ] as const)("%s %s with %s/%s gives %s %s", (value, unit, temp, dist, outValue, outUnit) => {
    const result = convertUnit(value, unit, temp, dist);
    expect(result.unit).toBe(outUnit);
    expect(result.value).toBeCloseTo(outValue, 6);
  });
});

describe("formatDecimals", () => {
  it.each([
    [14.2, "V", "14.200"],
    [0.99876, "λ", "0.999"],
    [123.45, "g/s", "123.5"],
    [7.25, "L/h", "7.3"],
    [55.56, "%", "55.6"],
    [9.99, "rpm", "10.0"],
    [10, "rpm", "10"],
    [812.6, "rpm", "813"],
    [-9.5, "°C", "-9.5"],
    [-12.4, "°C", "-12"],
    [-0.04, "°C", "0.0"],
    [0, "km/h", "0.0"],
  ])("%s %s → %s", (value, unit, text) => {
    expect(formatDecimals(value, unit)).toBe(text);
  });
});

describe("formatDateTime", () => {
  it("writes a missing or zero time as a dash", () => {
    expect(formatDateTime(0, "sq")).toBe("—");
    expect(formatDateTime(null, "en")).toBe("—");
    expect(formatDateTime(undefined, "en")).toBe("—");
  });

  it("uses the locale of the language with a medium date and a short time", () => {
    const at = Date.UTC(2024, 2, 5, 14, 7);
    const en = formatDateTime(at, "en");
    expect(en).toBe(new Intl.DateTimeFormat("en-GB", { dateStyle: "medium", timeStyle: "short" }).format(at));
    expect(en).toMatch(/2024/);
    expect(formatDateTime(at, "sq")).toBe(
      new Intl.DateTimeFormat("sq-AL", { dateStyle: "medium", timeStyle: "short" }).format(at),
    );
  });
});

describe("a browser without the locale's data", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.resetModules();
  });

  // Without Albanian data a browser falls back to its own locale (US month names, a 12-hour
  // clock); the texts stay numeric, day first and 24-hour instead.
  it.each([
    ["date_time", "05.03.2024, 14:07"],
    ["time", "14:07:09"],
    ["full", "05.03.2024, 14:07:09"],
  ] as const)("writes %s as %s", async (style, text) => {
    vi.resetModules();
    const supported = Intl.DateTimeFormat.supportedLocalesOf;
    vi.spyOn(Intl.DateTimeFormat, "supportedLocalesOf").mockImplementation((locales, options) =>
      supported(locales, options).filter((locale) => !locale.startsWith("sq")),
    );
    const fresh = await import("./format");
    const at = new Date(2024, 2, 5, 14, 7, 9).getTime();
    expect(fresh.localDateTime(at, "sq", style)).toBe(text);
    // English keeps the platform's own text.
    expect(fresh.localDateTime(at, "en", "date_time")).toBe("5 Mar 2024, 14:07");
  });
});

describe("small formats", () => {
  it.each([
    [0, "00"],
    [9, "09"],
    [0xab, "AB"],
    [255, "FF"],
  ])("byte %s → %s", (byte, text) => {
    expect(hex2(byte)).toBe(text);
  });

  it("writes missing values as a dash and keeps zero", () => {
    expect(orDash("")).toBe("—");
    expect(orDash(null)).toBe("—");
    expect(orDash(0)).toBe("0");
    expect(orDash("x")).toBe("x");
  });
});
