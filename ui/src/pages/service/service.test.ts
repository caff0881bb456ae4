import { describe, expect, it } from "vitest";
import { hasText } from "../../i18n";
import {
  canRunService,
  serviceBusyKey,
  playLadder,
  SERVICE_LADDER,
  stageMark,
  tickPrecondition,
  type ServiceEntry,
} from "./service";

const entry = (executable: boolean, preconditions: string[]): ServiceEntry => ({
  procedure: {
    id: "demo_oil_service_reset",
    kind: "service",
    module: "17",
    verified: true,
    demo_only: true,
    risk: "low",
    preconditions,
    equipment: [],
    steps: [],
  },
  executable,
  reasons: executable ? [] : ["not_connected"],
});

describe("serviceBusyKey", () => {
  it.each([
    ["output_test", "busy.run_output_test"],
    ["basic_setting", "busy.run_basic_setting"],
    ["service", "busy.run_service"],
    // A kind this interface does not know still says that a service function runs.
    ["calibration", "busy.run_service"],
  ])("a %s run shows %s", (kind, key) => {
    expect(serviceBusyKey(kind)).toBe(key);
    expect(hasText(key)).toBe(true);
  });
});

describe("canRunService", () => {
  const both = ["ignition_on", "engine_off"];
  it.each([
    ["everything ticked", true, true, ["engine_off", "ignition_on"], true],
    ["confirmation not ticked", true, false, both, false],
    ["one precondition missing", true, true, ["ignition_on"], false],
    ["not executable", false, true, both, false],
  ] as const)("%s", (_name, executable, confirmed, ticked, expected) => {
    expect(canRunService(entry(executable, both), confirmed, ticked)).toBe(expected);
  });

  it("needs only the confirmation when there is no precondition", () => {
    expect(canRunService(entry(true, []), true, [])).toBe(true);
  });
});

describe("tickPrecondition", () => {
  it("keeps the order of ticking and drops an unticked one", () => {
    let ticked = tickPrecondition([], "engine_off", true);
    ticked = tickPrecondition(ticked, "ignition_on", true);
    ticked = tickPrecondition(ticked, "engine_off", true);
    expect(ticked).toEqual(["engine_off", "ignition_on"]);
    ticked = tickPrecondition(ticked, "engine_off", false);
    ticked = tickPrecondition(ticked, "engine_off", true);
    expect(ticked).toEqual(["ignition_on", "engine_off"]);
  });
});

describe("stageMark", () => {
  const marks = (reached: number, running: boolean) => SERVICE_LADDER.map((_, i) => stageMark(i, reached, running));

  it.each([
    ["waiting for the host", -1, true, ["active", "pending", "pending", "pending", "pending"]],
    ["idle", -1, false, ["pending", "pending", "pending", "pending", "pending"]],
    ["two stages reached", 1, true, ["done", "done", "active", "pending", "pending"]],
    ["done", 4, false, ["done", "done", "done", "done", "done"]],
    ["last stage reached, still dwelling", 4, true, ["done", "done", "done", "done", "done"]],
  ] as const)("%s", (_name, reached, running, expected) => {
    expect(marks(reached, running)).toEqual(expected);
  });
});

describe("playLadder", () => {
  it("reaches each known stage in order and waits after each", async () => {
    const events: string[] = [];
    await playLadder(
      ["request_sent", "ecu_accepted", "something_new", "running", "ecu_reported_completion", "verified"],
      (i) => events.push(`reach ${i}`),
      async (ms) => {
        events.push(`wait ${ms}`);
      },
    );
    expect(events).toEqual([
      "reach 0", "wait 350", "reach 1", "wait 350", "reach 2", "wait 350", "reach 3", "wait 350", "reach 4", "wait 350",
    ]);
  });

  it("stops when told to", async () => {
    const reached: number[] = [];
    await playLadder(SERVICE_LADDER, (i) => reached.push(i), async () => undefined, () => reached.length === 2);
    expect(reached).toEqual([0, 1]);
  });
});
