import { describe, expect, it } from "vitest";
import { toCsv } from "./csv";

const BOM = "\uFEFF";

describe("toCsv", () => {
  it("quotes cells with commas and doubles inner quotes; empty cells stay empty", () => {
    expect(
      toCsv([
        ["a,b", "plain"],
        ['say "hi"', null],
      ]),
    ).toBe(`${BOM}"a,b",plain\r\n"say ""hi""",`);
  });

  it.each([
    ["a semicolon", "x;y", '"x;y"'],
    ["a line feed", "line1\nline2", '"line1\nline2"'],
    ["a carriage return alone", "a\rb", "a\rb"],
    ["a lone quote", '"', '""""'],
    ["plain text", "P0171", "P0171"],
    ["undefined", undefined, ""],
    ["a fraction", 0.1 + 0.2, "0.30000000000000004"],
    ["a whole number", 12, "12"],
    ["a negative number", -3.5, "-3.5"],
    ["a boolean", true, "true"],
  ])("writes %s", (_name, cell, text) => {
    expect(toCsv([[cell]])).toBe(BOM + text);
  });

  it("has no line end after the last row and only the mark for no rows", () => {
    expect(toCsv([["a"], ["b"], ["c"]])).toBe(`${BOM}a\r\nb\r\nc`);
    expect(toCsv([])).toBe(BOM);
  });
});
