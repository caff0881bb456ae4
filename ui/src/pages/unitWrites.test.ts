// A write to a control unit from any page makes every page forget what it read from that unit
// before: its coding, an editor started from it, its identification.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { core } from "../frame/commands";
import { newChoice } from "../frame/choice";
import { initialState, useAppStore } from "../frame/store";
import { patchRun, readKept, readRun, setKept, unitWritten, useWorkStore } from "../frame/work";
import "./diagnostics/ModulesPage";
import "./service/EcuInfoPage";
import "./vag/OneClickPage";
import "./vag/useLongCoding";
import type { ProcedureEntry } from "./vag/oneClick";

const entry = (id: string, address: string) =>
  ({ procedure: { id, ecu: { address } }, compatibility: { executable: true, reasons: [], current_state: "enabled" } }) as unknown as ProcedureEntry;

beforeEach(() => {
  useAppStore.setState(initialState());
  useWorkStore.setState({ runs: {}, kept: {} });
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Each page keeps reads of one unit as it does after a read: `has` tells whether they are still kept. */
const KEEPERS: [string, (unit: string) => void, () => boolean][] = [
  [
    "the long-coding editor",
    (unit) => {
      setKept("long_coding/unit", newChoice(unit), null);
      setKept("long_coding/editor", { address: unit }, null);
      setKept("long_coding/proposal", [0x1c, 0x0a], null);
      setKept("long_coding/text", "1C0A", "");
    },
    () => readKept("long_coding/editor", null) !== null && readKept("long_coding/proposal", null) !== null,
  ],
  [
    "the modules page's identification",
    (unit) => patchRun(`modules/${unit}/identify`, { data: { address: unit, coding: "1C0A" } }),
    () => Object.values(useWorkStore.getState().runs).some((run) => run.data !== null),
  ],
  [
    "the ECU information rows",
    (unit) => {
      setKept("ecu_info/address", unit, null);
      setKept("ecu_info/rows", [{ did: "0600" }], null);
    },
    () => readKept("ecu_info/rows", null) !== null,
  ],
  ["the one-click states", (unit) => patchRun("one_click/list", { data: [entry("a", unit)] }), () => readRun("one_click/list").data !== null],
];

describe("a unit written from another page", () => {
  it.each(KEEPERS)("drops %s of that unit", (_what, keep, has) => {
    keep("09");
    unitWritten("09", "another_page");
    expect(has()).toBe(false);
  });

  it.each(KEEPERS)("keeps %s of another unit", (_what, keep, has) => {
    keep("17");
    unitWritten("09", "another_page");
    expect(has()).toBe(true);
  });

  it("tells on the long-coding page why its editor went, and leaves the writer's own editor to its re-read", () => {
    KEEPERS[0][1]("09");
    unitWritten("09", "long_coding");
    expect(readKept("long_coding/editor", null)).not.toBeNull();
    expect(readKept("long_coding/written_elsewhere", null)).toBeNull();

    unitWritten("09", "one_click");
    expect(readKept("long_coding/editor", null)).toBeNull();
    expect(readKept("long_coding/text", "")).toBe("");
    expect(readKept("long_coding/written_elsewhere", null)).toBe("09");
  });

  it("asks for the one-click states again at once while that page is shown", async () => {
    const fresh = [entry("a", "09")];
    const answer = Promise.resolve(fresh);
    const list = vi.spyOn(core, "procedures_list").mockReturnValue(answer);
    patchRun("one_click/list", { data: [entry("a", "09")] });
    useAppStore.getState().go("one_click");

    unitWritten("09", "long_coding");
    expect(list).toHaveBeenCalledTimes(1);
    expect(readRun("one_click/list").data).toBeNull();
    await answer;
    expect(readRun("one_click/list").data).toBe(fresh);
  });
});
