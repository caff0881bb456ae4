import { describe, expect, it } from "vitest";
import type { SupportedPid } from "../../frame/types";
import { liveCsv } from "./liveCsv";

const supported: SupportedPid[] = [
  { pid: 0x0c, key: "rpm", unit: "rpm", name_en: "Engine speed", min: 0, max: 16383.75, decodable: true },
  { pid: 0x05, key: "coolant_temp", unit: "°C", name_en: "Coolant temperature", min: -40, max: 215, decodable: true },
];

describe("the live CSV file", () => {
  it("has a header per PID, UTC times with milliseconds and empty cells for missing values", () => {
    const text = liveCsv(
      [0x0c, 0x05, 0x42],
      [
        { t: Date.UTC(2024, 4, 1, 10, 20, 30, 456), p12: 812.25, p5: 88, p66: 13.9 },
        { t: Date.UTC(2024, 4, 1, 10, 20, 31, 0), p5: -40 },
      ],
      supported,
    );
    expect(text.split("\r\n")).toEqual([
      "\uFEFFtimestamp_iso,rpm [rpm],coolant_temp [°C],66 []",
      "2024-05-01T10:20:30.456Z,812.25,88,13.9",
      "2024-05-01T10:20:31.000Z,,-40,",
    ]);
  });

  it("uses PID numbers with empty brackets when no list is known (no connection)", () => {
    expect(liveCsv([12, 5], [], [])).toBe("\uFEFFtimestamp_iso,12 [],5 []");
  });
});
