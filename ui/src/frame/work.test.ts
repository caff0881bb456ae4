import { beforeEach, describe, expect, it } from "vitest";
import { busyText, initialState, useAppStore } from "./store";
import { IDLE_RUN, lastError, readKept, readRun, runKept, setKept, useWorkStore, type RunState } from "./work";
import { pending } from "./testing";

beforeEach(() => {
  useAppStore.setState(initialState());
  useWorkStore.setState({ runs: {}, kept: {} });
});

describe("kept work", () => {
  it("runs once at a time: a second start while the first runs is refused and calls nothing", async () => {
    const first = pending<string>();
    let calls = 0;
    const fn = () => {
      calls++;
      return first.promise;
    };
    const a = runKept("scan", fn);
    expect(readRun("scan").loading).toBe(true);
    expect(await runKept("scan", fn)).toBeNull();
    expect(calls).toBe(1);

    first.resolve("done");
    expect(await a).toBe("done");
    expect(readRun("scan")).toMatchObject({ loading: false, data: "done", error: null });
    // Once it ended it can run again.
    await runKept("scan", async () => "again");
    expect(readRun("scan").data).toBe("again");
  });

  it("keeps a failure as a command error, keeps the earlier result, and never throws", async () => {
    await runKept("read", async () => 42);
    expect(await runKept("read", () => Promise.reject({ code: "no_data", message: "silent" }))).toBeNull();
    expect(readRun("read")).toMatchObject({ data: 42, loading: false, error: { code: "no_data", message: "silent" } });
    await runKept("read", () => Promise.reject(new Error("boom")));
    expect(readRun("read").error).toEqual({ code: "internal_error", message: "boom" });
  });

  it("keeps the header busy until the last of several runs ends", async () => {
    const scan = pending<void>();
    const write = pending<void>();
    const busy = () => busyText(useAppStore.getState());
    void runKept("scan", () => scan.promise, "scan.running");
    const writing = runKept("write", () => write.promise, "busy.coding_write");
    expect(busy()).toBe("busy.coding_write");

    write.reject({ code: "nrc_22", message: "conditions" });
    await writing;
    expect(busy()).toBe("scan.running");
    // A refused second scan neither adds nor ends a busy mark.
    await runKept("scan", async () => undefined, "scan.running");
    expect(useAppStore.getState().busyRuns).toHaveLength(1);

    scan.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(busy()).toBeNull();
    expect(useAppStore.getState().busyRuns).toEqual([]);
  });

  it("forgets finished work and kept values when the session changes, but not work still running", async () => {
    const running = pending<string>();
    await runKept("done", async () => 1);
    const stillRunning = runKept("running", () => running.promise);
    setKept("long_coding/address", "09", null);
    useAppStore.getState().setConnection({ info: {} as never, session_id: 7 });

    expect(readRun("done")).toEqual(IDLE_RUN);
    expect(readKept("long_coding/address", null)).toBeNull();
    expect(readRun("running").loading).toBe(true);
    running.resolve("late");
    await stillRunning;
    expect(readRun("running").data).toBe("late");

    // The same session again changes nothing.
    setKept("modules/address", "01", null);
    useAppStore.getState().setConnection({ info: {} as never, session_id: 7 });
    expect(readKept("modules/address", null)).toBe("01");
  });
});

describe("the error a page shows for its actions", () => {
  const run = (started: number, failed = 0, code?: string): RunState<unknown> => ({
    ...IDLE_RUN,
    started,
    failed,
    error: code === undefined ? null : { code, message: code },
  });

  it.each([
    ["nothing failed", [run(1), run(2)], null],
    ["the one failure", [run(1, 2, "export_failed"), run(0)], "export_failed"],
    ["a later start hides an earlier failure", [run(1, 2, "export_failed"), run(3)], null],
    ["a later start that failed shows its own", [run(1, 2, "export_failed"), run(3, 4, "backup_wrong_module")], "backup_wrong_module"],
    // A re-read started inside a write (before the write failed) does not hide the write's failure.
    ["a follow-up started inside the failed action", [run(5, 7, "write_failed"), run(6)], "write_failed"],
    ["the follow-up's own failure", [run(5), run(6, 7, "no_data")], "no_data"],
  ])("%s", (_name, runs, code) => {
    expect(lastError(...runs)?.code ?? null).toBe(code);
  });
});
