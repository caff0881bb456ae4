// The one in-memory store of the user interface. Nothing here survives a reload except what
// went to the host through settings_set.
import { create } from "zustand";
import { changeLanguage, type Lang } from "../i18n";
import { core } from "./commands";
import { toCommandError } from "./commandError";
import type { PageId, PageParams } from "./pages";
import {
  readDist,
  readLang,
  readTemp,
  readTheme,
  type DistUnit,
  type SettingsMap,
  type TempUnit,
  type Theme,
} from "./settings";
import type { ConnectionInfo, ScanResult, Vehicle } from "./types";

export type EventLevel = "info" | "ok" | "warn" | "error";

export interface EventEntry {
  id: number;
  at: number;
  level: EventLevel;
  /** A key of the group "events". */
  key: string;
  params?: Record<string, unknown>;
}

export const EVENT_LOG_LIMIT = 500;

export interface BusyRun {
  id: number;
  key: string;
}

export interface AppState {
  page: PageId;
  pageParams: PageParams;
  lang: Lang;
  theme: Theme;
  temp: TempUnit;
  dist: DistUnit;
  settings: SettingsMap;
  connection: ConnectionInfo | null;
  vehicle: Vehicle | null;
  /** Every long operation still running with its busy text, oldest first. */
  busyRuns: BusyRun[];
  events: EventEntry[];
  unread: number;
  /** The last complete control-unit scan (vag_scan result). */
  lastScan: ScanResult | null;
  /** When and on which connection the last scan was made; null while there is none. */
  lastScanFrom: ScanOrigin | null;
}

export interface ScanOrigin {
  /** Unix milliseconds when the scan's result came in. */
  at: number;
  /** The session of the connection it was made on. */
  sessionId: number | null;
}

export interface AppActions {
  go(page: PageId, params?: PageParams): void;
  setLang(lang: Lang): Promise<void>;
  setSetting(key: string, value: string): Promise<void>;
  loadSettings(): Promise<void>;
  refreshConnection(): Promise<void>;
  setConnection(connection: ConnectionInfo | null): void;
  setVehicle(vehicle: Vehicle | null): Promise<void>;
  /**
   * Marks a long operation as running; the header shows its text until `endBusy` with the
   * returned id. Several may run at once: the header stays busy until the last one ends.
   */
  beginBusy(key: string): number;
  endBusy(id: number): void;
  log(level: EventLevel, key: string, params?: Record<string, unknown>): void;
  markRead(): void;
  setLastScan(scan: ScanResult | null): void;
}

export type AppStore = AppState & AppActions;

export const initialState = (): AppState => ({
  page: "dashboard",
  pageParams: {},
  lang: "sq",
  theme: "dark",
  temp: "C",
  dist: "km",
  settings: {},
  connection: null,
  vehicle: null,
  busyRuns: [],
  events: [],
  unread: 0,
  lastScan: null,
  lastScanFrom: null,
});

function rootElement(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

function applyLang(lang: Lang): void {
  changeLanguage(lang);
  rootElement()?.setAttribute("lang", lang);
}

function applyTheme(theme: string): void {
  rootElement()?.setAttribute("data-theme", theme);
}

let nextBusyId = 1;

/** The busy text the header shows: that of the newest long operation still running, or null. */
export function busyText({ busyRuns }: Pick<AppState, "busyRuns">): string | null {
  return busyRuns.length > 0 ? busyRuns[busyRuns.length - 1].key : null;
}

// Running number of event entries for the life of the page; never reused, not reset by a store
// reset either.
let nextEventId = 1;

export const useAppStore = create<AppStore>()((set, get) => ({
  ...initialState(),

  go(page, params = {}) {
    set({ page, pageParams: params });
  },

  async setLang(lang) {
    applyLang(lang);
    set({ lang });
    await get().setSetting("language", lang);
  },

  async setSetting(key, value) {
    set((s) => ({ settings: { ...s.settings, [key]: value } }));
    if (key === "theme") {
      applyTheme(value);
      set({ theme: value as Theme });
    } else if (key === "units.temperature") {
      set({ temp: readTemp({ [key]: value }) });
    } else if (key === "units.distance") {
      set({ dist: readDist({ [key]: value }) });
    }
    try {
      await core.settings_set({ key, value });
    } catch (e) {
      // The local value stays so the interface keeps working, but the technician must learn that
      // it will not survive a restart.
      const error = toCommandError(e);
      get().log("warn", "events.setting_not_saved", { name: key, message: `${error.code}: ${error.message}` });
    }
  },

  async loadSettings() {
    const settings = (await core.settings_get()) ?? {};
    const lang = readLang(settings);
    applyLang(lang);
    const theme = readTheme(settings);
    applyTheme(theme);
    set({ settings, lang, temp: readTemp(settings), dist: readDist(settings), theme });
  },

  async refreshConnection() {
    const connection = await core.adapter_status();
    set({ connection: connection ?? null });
  },

  setConnection(connection) {
    set({ connection });
  },

  async setVehicle(vehicle) {
    set({ vehicle });
    const id = vehicle && vehicle.id !== null && vehicle.id !== undefined ? String(vehicle.id) : "";
    await get().setSetting("current_vehicle_id", id);
  },

  beginBusy(key) {
    const id = nextBusyId++;
    set((s) => ({ busyRuns: [...s.busyRuns, { id, key }] }));
    return id;
  },

  endBusy(id) {
    set((s) => ({ busyRuns: s.busyRuns.filter((run) => run.id !== id) }));
  },

  log(level, key, params) {
    const entry: EventEntry = { id: nextEventId++, at: Date.now(), level, key };
    if (params !== undefined) entry.params = params;
    set((s) => ({ events: [entry, ...s.events].slice(0, EVENT_LOG_LIMIT), unread: s.unread + 1 }));
  },

  markRead() {
    set({ unread: 0 });
  },

  setLastScan(scan) {
    // A kept scan outlives its connection; where it came from tells whether it is still current.
    const sessionId = get().connection?.session_id ?? null;
    set({ lastScan: scan, lastScanFrom: scan ? { at: Date.now(), sessionId } : null });
  },
}));
