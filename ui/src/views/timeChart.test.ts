import { describe, expect, it } from "vitest";
import { axisNumber, distinctTickLabels, TIME_STEPS, timeEdgePadding, timeTickSpace } from "./timeChart";

describe("axisNumber", () => {
  it.each([
    [1000, "1000"],
    [12.5, "12.5"],
    [-40, "-40"],
    [0.1 + 0.2, "0.3"],
    [13.999999999999998, "14"],
    [0.0005, "0.0005"],
    [-1e-9, "0"],
    [-0, "0"],
    [65535, "65535"],
    [null, ""],
    [undefined, ""],
    [Number.NaN, ""],
  ])("%s -> %j", (value, text) => {
    expect(axisNumber(value)).toBe(text);
  });
});

// The room the time axis leaves for its labels: between two ticks, and right of the plot.
describe("timeTickSpace and timeEdgePadding", () => {
  it.each([
    [[62.4, 118.2], 143, 64],
    [[51], 75, 30],
    [[30], 72, 19],
    [[], 72, 4],
  ])("labels %j -> %d px apart, %d px at the end", (widths, space, padding) => {
    expect(timeTickSpace(widths)).toBe(space);
    expect(timeEdgePadding(widths)).toBe(padding);
  });
});

describe("time axis ticks over a short buffer", () => {
  it.each([
    [["10:00:01", "10:00:01", "10:00:02", "10:00:02", "10:00:02"], ["10:00:01", "", "10:00:02", "", ""]],
    [["10:00:01", "10:00:02"], ["10:00:01", "10:00:02"]],
    [[], []],
  ])("%j -> %j", (labels, shown) => {
    expect(distinctTickLabels(labels)).toEqual(shown);
  });

  it("never steps by less than the second its labels show, and grows in order", () => {
    expect(Math.min(...TIME_STEPS)).toBe(1000);
    expect([...TIME_STEPS].sort((a, b) => a - b)).toEqual(TIME_STEPS);
  });
});
