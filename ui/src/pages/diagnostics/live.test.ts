import { describe, expect, it } from "vitest";
import {
  appendBounded,
  filterPids,
  groupSelection,
  holdReadings,
  isStale,
  makeSample,
  nextCycleDelay,
  readFavorites,
  readGroups,
  readRefreshMs,
  toggleSelected,
  updateExtremes,
} from "./live";
import type { PidReading, PidValue, SupportedPid } from "../../frame/types";

const number = (value: number | null, unit = "rpm"): PidValue => ({ type: "number", value, unit });

function reading(pid: number, ecu: string, value: PidValue, timestamp_ms = 0): PidReading {
  return { pid, ecu, key: "k", value, raw: "", timestamp_ms };
}

describe("held readings", () => {
  const now = 100_000;
  const held = { 12: reading(12, "7E8", number(800), now - 1000) };

  it.each([
    ["nothing held yet", {}, "7E9", now, "7E9"],
    ["the same unit, even with a young held value", held, "7E8", now, "7E8"],
    ["another unit while the held value is younger than 5000 ms", held, "7E9", now, "7E8"],
    ["another unit while the held value is exactly 5000 ms old", { 12: reading(12, "7E8", number(1), now - 5000) }, "7E9", now, "7E8"],
    ["another unit once the held value is older than 5000 ms", { 12: reading(12, "7E8", number(1), now - 5001) }, "7E9", now, "7E9"],
  ] as const)("%s", (_, before, ecu, at, shown) => {
    const next = holdReadings(before, [reading(12, ecu, number(900), at)], at);
    expect(next[12].ecu).toBe(shown);
  });

  it("stays on one unit through a cycle in which two units answer", () => {
    const cycle = [reading(12, "7E8", number(800), now), reading(12, "7E9", number(810), now)];
    expect(holdReadings({}, cycle, now)[12].value).toEqual(number(800));
  });
});

describe("the sample of a cycle", () => {
  it.each([
    ["the first numeric reading of a PID wins", [reading(12, "7E8", number(800)), reading(12, "7E9", number(900))], { p12: 800 }],
    [
      "a later numeric reading fills in after a non-numeric one",
      [reading(12, "7E8", number(null)), reading(12, "7E9", number(900))],
      { p12: 900 },
    ],
    [
      "coded values and monitor status are not sampled",
      [
        reading(3, "7E8", { type: "enum", key: "fuel_status_cl", raw: 2 }),
        reading(1, "7E8", { type: "monitor_status", mil_on: true, dtc_count: 2 }),
      ],
      {},
    ],
    ["members are named p and the PID in decimal; zero is a value", [reading(66, "7E8", number(0, "V"))], { p66: 0 }],
  ] as const)("%s", (_, readings, members) => {
    expect(makeSample([...readings], 5)).toEqual({ t: 5, ...members });
  });

  it("keeps minimum and maximum over every numeric reading, raw", () => {
    let extremes = updateExtremes({}, [reading(5, "7E8", number(-40, "°C")), reading(5, "7E9", number(90, "°C"))]);
    extremes = updateExtremes(extremes, [reading(5, "7E8", number(20, "°C")), reading(5, "7E8", number(null))]);
    expect(extremes).toEqual({ 5: { min: -40, max: 90 } });
  });

  it("keeps the last samples of a bounded buffer", () => {
    let buffer: number[] = [];
    for (let i = 1; i <= 605; i++) buffer = appendBounded(buffer, i, 600);
    expect(buffer).toHaveLength(600);
    expect([buffer[0], buffer[599]]).toEqual([6, 605]);
  });
});

describe("polling rhythm", () => {
  it.each([
    [500, 120, 380],
    [500, 500, 0],
    [500, 650, 0],
    [200, 0, 200],
  ])("interval %i ms, cycle of %i ms: next after %i ms", (interval, cycle, delay) => {
    expect(nextCycleDelay(interval, cycle)).toBe(delay);
  });

  it.each([
    [{}, 500],
    [{ "live.refresh_ms": "1000" }, 1000],
    [{ "live.refresh_ms": "100" }, 200],
    [{ "live.refresh_ms": "fast" }, 500],
  ])("reads the interval from %j as %i ms", (settings, ms) => {
    expect(readRefreshMs(settings)).toBe(ms);
  });

  it.each([
    [2000, 500, false],
    [2001, 500, true],
    [1100, 200, false],
    [1101, 200, true],
  ])("an age of %i ms at the interval %i is stale: %s", (age, interval, stale) => {
    expect(isStale(age, interval)).toBe(stale);
  });
});

describe("the PID list", () => {
  const entry = (pid: number, key: string): SupportedPid => ({ pid, key, unit: "", name_en: "", min: 0, max: 0, decodable: true });
  const list = [entry(0x05, "coolant_temp"), entry(0x0c, "rpm"), entry(0x0d, "speed"), entry(0x42, "module_voltage")];
  const labels: Record<string, string> = {
    coolant_temp: "Coolant temperature",
    rpm: "Engine speed",
    speed: "Vehicle speed",
    module_voltage: "Control module voltage",
  };
  const shown = (search: string, favorites: number[] = []) =>
    filterPids(list, search, favorites, (e) => labels[e.key]).map((e) => e.pid);

  it.each([
    ["", [0x05, 0x0c, 0x0d, 0x42]],
    ["c", [0x05, 0x0c, 0x0d, 0x42]],
    ["0c", []],
    ["SPEED", [0x0c, 0x0d]],
    ["42", [0x42]],
    [" speed", [0x0c, 0x0d]],
    ["speed ", []],
  ])("searching %j shows %j", (search, pids) => {
    expect(shown(search)).toEqual(pids);
  });

  it("puts favourites first and keeps the host's order otherwise", () => {
    expect(shown("", [0x42, 0x0c])).toEqual([0x0c, 0x42, 0x05, 0x0d]);
  });

  it("selects at most eight PIDs; a ninth does nothing, a selected one is removed", () => {
    const eight = [1, 2, 3, 4, 5, 6, 7, 8];
    expect(toggleSelected(eight, 9)).toEqual(eight);
    expect(toggleSelected(eight, 3)).toEqual([1, 2, 4, 5, 6, 7, 8]);
    expect(toggleSelected([12], 13)).toEqual([12, 13]);
  });

  it("replaces the selection by a group's PIDs, without repeats and at most eight", () => {
    expect(groupSelection([13, 12, 13])).toEqual([13, 12]);
    expect(groupSelection([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
  });

  it.each([
    [{}, [], {}],
    [{ "live.favorites": "[12, 13]", "live.groups": '{"Idle": [12, 5]}' }, [12, 13], { Idle: [12, 5] }],
    [{ "live.favorites": "not json", "live.groups": "[1,2]" }, [], {}],
    [{ "live.favorites": '{"a":1}', "live.groups": '{"A": "x", "B": [1, "2", 300]}' }, [], { B: [1] }],
  ])("reads favourites and groups from %j", (settings, favorites, groups) => {
    expect(readFavorites(settings)).toEqual(favorites);
    expect(readGroups(settings)).toEqual(groups);
  });
});
