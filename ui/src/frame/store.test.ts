import { beforeEach, describe, expect, it, vi } from "vitest";
import { currentLang } from "../i18n";
import { blankVehicle, type ConnectionInfo, type ScanResult } from "./types";

// The host, scripted per test: a command name maps to a result or to a thrown rejection.
type Script = Record<string, (args: Record<string, unknown>) => unknown>;
let script: Script = {};
const calls: { name: string; args: Record<string, unknown> }[] = [];

vi.mock("./bridge", () => ({
  hasWindowBridge: () => false,
  invokeRaw: async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    const handler = script[name];
    if (!handler) throw `Command ${name} not found`;
    return handler(args);
  },
}));

const { initialState, useAppStore, EVENT_LOG_LIMIT } = await import("./store");
const { startUp } = await import("./startup");
const { isEarlierScan } = await import("../views/scan");

const vehicle = (id: number) => ({ ...blankVehicle(), id, make: "VW", model: "Golf" });

beforeEach(() => {
  useAppStore.setState(initialState());
  script = {};
  calls.length = 0;
});

describe("event log", () => {
  it("keeps the 500 newest entries, newest first, while unread keeps counting", () => {
    const { log } = useAppStore.getState();
    for (let i = 1; i <= EVENT_LOG_LIMIT + 1; i++) log("info", "events.exported", { path: `/f${i}` });
    const { events, unread } = useAppStore.getState();
    expect(events).toHaveLength(500);
    expect(events[0].params).toEqual({ path: "/f501" });
    expect(events[499].params).toEqual({ path: "/f2" });
    expect(events[0].id - events[499].id).toBe(499);
    expect(unread).toBe(501);
    useAppStore.getState().markRead();
    expect(useAppStore.getState().unread).toBe(0);
  });

  it("numbers entries without reuse and leaves params absent when none are given", () => {
    const { log } = useAppStore.getState();
    log("ok", "events.vehicle_saved");
    log("error", "events.disconnected");
    const [second, first] = useAppStore.getState().events;
    expect(second.id).toBe(first.id + 1);
    expect("params" in first).toBe(false);
    expect(first.level).toBe("ok");
  });
});

describe("settings", () => {
  it("applies the reading rules of the stored texts", async () => {
    script.settings_get = () => ({ language: "en", theme: "light", "units.temperature": "F", "units.distance": "mi" });
    await useAppStore.getState().loadSettings();
    const s = useAppStore.getState();
    expect([s.lang, s.theme, s.temp, s.dist]).toEqual(["en", "light", "F", "mi"]);
    expect(currentLang()).toBe("en");

    script.settings_get = () => ({ language: "EN", theme: "blue", "units.temperature": "f", "units.distance": "miles" });
    await useAppStore.getState().loadSettings();
    const d = useAppStore.getState();
    expect([d.lang, d.theme, d.temp, d.dist]).toEqual(["sq", "dark", "C", "km"]);
    expect(currentLang()).toBe("sq");
  });

  it("applies a setting locally and stores it on the host", async () => {
    script.settings_set = () => null;
    await useAppStore.getState().setSetting("units.temperature", "F");
    await useAppStore.getState().setSetting("theme", "light");
    const s = useAppStore.getState();
    expect(s.temp).toBe("F");
    expect(s.theme).toBe("light");
    expect(s.settings).toEqual({ "units.temperature": "F", theme: "light" });
    expect(calls).toEqual([
      { name: "settings_set", args: { key: "units.temperature", value: "F" } },
      { name: "settings_set", args: { key: "theme", value: "light" } },
    ]);
    expect(s.events).toEqual([]);
  });

  it("keeps the local value of a refused setting but warns that it was not saved", async () => {
    script.settings_set = () => {
      throw { code: "value_too_large", message: "value_too_large" };
    };
    await useAppStore.getState().setSetting("workshop.logo", "data:image/png;base64,AAAA");
    const s = useAppStore.getState();
    expect(s.settings["workshop.logo"]).toBe("data:image/png;base64,AAAA");
    expect(s.events).toHaveLength(1);
    expect(s.events[0]).toMatchObject({
      level: "warn",
      key: "events.setting_not_saved",
      params: { name: "workshop.logo", message: "value_too_large: value_too_large" },
    });
    expect(s.unread).toBe(1);
  });

  it("switches the language, then stores it", async () => {
    script.settings_set = () => null;
    await useAppStore.getState().setLang("en");
    expect(useAppStore.getState().lang).toBe("en");
    expect(currentLang()).toBe("en");
    expect(calls).toEqual([{ name: "settings_set", args: { key: "language", value: "en" } }]);
    await useAppStore.getState().setLang("sq");
  });

  it("stores the current vehicle's id, or the empty text for none", async () => {
    script.settings_set = () => null;
    await useAppStore.getState().setVehicle(vehicle(7));
    await useAppStore.getState().setVehicle(null);
    expect(calls.map((c) => c.args)).toEqual([
      { key: "current_vehicle_id", value: "7" },
      { key: "current_vehicle_id", value: "" },
    ]);
  });

  it("changes page and drops the previous page's parameters", () => {
    const { go } = useAppStore.getState();
    go("modules", { address: "01" });
    expect(useAppStore.getState().pageParams).toEqual({ address: "01" });
    go("dtc");
    expect(useAppStore.getState()).toMatchObject({ page: "dtc", pageParams: {} });
  });
});

describe("the kept scan", () => {
  const on = (session_id: number) => ({ ...({} as ConnectionInfo), session_id });
  const scan: ScanResult = { modules: [], duration_ms: 1200, is_demo: true };

  it("is current on its own connection and earlier after a disconnect or on another one, until a new scan", () => {
    const store = useAppStore.getState();
    const earlier = () => isEarlierScan(useAppStore.getState().lastScanFrom, useAppStore.getState().connection);
    expect(earlier()).toBe(false);
    store.setConnection(on(3));
    vi.setSystemTime(1_700_000_000_000);
    store.setLastScan(scan);
    vi.useRealTimers();
    expect(useAppStore.getState().lastScanFrom).toEqual({ at: 1_700_000_000_000, sessionId: 3 });
    expect(earlier()).toBe(false);
    const steps: [string, () => void, boolean][] = [
      ["disconnected", () => store.setConnection(null), true],
      ["a new connection", () => store.setConnection(on(4)), true],
      ["a new scan on it", () => store.setLastScan({ ...scan, duration_ms: 900 }), false],
    ];
    for (const [step, act, expected] of steps) {
      act();
      expect(earlier(), step).toBe(expected);
      // The scan itself is kept throughout until a new one replaces it; only its mark changes.
      expect(useAppStore.getState().lastScan?.duration_ms, step).toBe(step === "a new scan on it" ? 900 : 1200);
    }
    expect(useAppStore.getState().lastScanFrom?.sessionId).toBe(4);
  });
});

describe("start-up", () => {
  const connection = {
    info: {
      kind: "demo",
      name: "DEMO",
      firmware: null,
      protocol: "ISO 15765-4 CAN",
      is_can: true,
      is_demo: true,
      capabilities: {
        obd2: true,
        uds_read: true,
        uds_write_single_frame: true,
        uds_write_multi_frame: true,
        kwp2000: false,
        battery_voltage: true,
      },
      limitations: [],
    },
    session_id: 3,
  };

  it("loads settings, connection and the stored current vehicle", async () => {
    script.settings_get = () => ({ current_vehicle_id: "17" });
    script.adapter_status = () => connection;
    script.vehicles_list = () => [vehicle(5), vehicle(17)];
    script.settings_set = () => null;
    expect(await startUp()).toBeNull();
    const s = useAppStore.getState();
    expect(s.connection).toEqual(connection);
    expect(s.vehicle?.id).toBe(17);
  });

  it("starts without a vehicle when the stored id names none", async () => {
    script.settings_get = () => ({ current_vehicle_id: "17" });
    script.adapter_status = () => null;
    script.vehicles_list = () => [vehicle(5)];
    expect(await startUp()).toBeNull();
    expect(useAppStore.getState().vehicle).toBeNull();
    expect(calls.map((c) => c.name)).toEqual(["settings_get", "adapter_status", "vehicles_list"]);
  });

  it("does not list vehicles without a stored id", async () => {
    script.settings_get = () => ({});
    script.adapter_status = () => null;
    expect(await startUp()).toBeNull();
    expect(calls.map((c) => c.name)).toEqual(["settings_get", "adapter_status"]);
  });

  it("reports a missing command as internal_error with the shell's text", async () => {
    script.settings_get = () => ({});
    expect(await startUp()).toEqual({ code: "internal_error", message: "Command adapter_status not found" });
  });

  it("keeps a host error object as the start-up error", async () => {
    script.settings_get = () => {
      throw { code: "database_error", message: "disk I/O error" };
    };
    expect(await startUp()).toEqual({ code: "database_error", message: "disk I/O error" });
  });
});
