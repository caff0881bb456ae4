// Rules of the connection page: what it offers, what it starts from and what it sends.
import type { EventLevel } from "../../frame/store";
import { adapterTimeoutMs, settingOr, type SettingsMap } from "../../frame/settings";
import type { AdapterInfo, CapabilityName, Vehicle } from "../../frame/types";

/** Kinds in the selector's order; the last two are shown but cannot be chosen yet. */
export const CONNECTION_KINDS = [
  { kind: "elm327_serial", selectable: true },
  { kind: "demo", selectable: true },
  { kind: "j2534", selectable: false },
  { kind: "vag_vendor", selectable: false },
] as const;

export const BAUD_RATES = ["9600", "38400", "57600", "115200", "230400", "500000"] as const;

export const CAPABILITY_ROWS: readonly CapabilityName[] = [
  "obd2",
  "uds_read",
  "uds_write_single_frame",
  "uds_write_multi_frame",
  "kwp2000",
  "battery_voltage",
];

export const TIP_KEYS = ["t1", "t2", "t3", "t4", "t5", "t6"].map((tip) => `connection.tips.${tip}`);

export interface ConnectionChoice {
  kind: string;
  port: string;
  baud: string;
}

/** The last connection's choices, or the defaults. */
export function initialChoice(settings: SettingsMap): ConnectionChoice {
  return {
    kind: settingOr(settings, "adapter.kind"),
    port: settingOr(settings, "adapter.port"),
    baud: settingOr(settings, "adapter.baud"),
  };
}

/** Connecting needs a port for a serial adapter; the DEMO adapter needs none. */
export const canConnect = (choice: ConnectionChoice): boolean => choice.kind !== "elm327_serial" || choice.port !== "";

/**
 * The arguments of adapter_connect, in the order sent. The port and baud go along for the DEMO
 * kind too (the host ignores them there).
 */
export function connectArgs(choice: ConnectionChoice, vehicle: Vehicle | null, settings: SettingsMap) {
  return {
    kind: choice.kind,
    port: choice.port,
    baud: Number(choice.baud),
    vehicleId: vehicle?.id ?? null,
    timeoutMs: adapterTimeoutMs(settings),
  };
}

/** The event-log line of a successful connect. */
export function connectedEvent(info: AdapterInfo): { level: EventLevel; key: string; params: Record<string, string> } {
  const params = { name: info.name, protocol: info.protocol ?? "" };
  return info.is_demo
    ? { level: "warn", key: "events.demo_connected", params }
    : { level: "ok", key: "events.connected", params };
}

export interface PortEntry {
  name: string;
  kind: string;
  description: string | null;
}

/** A port as the selector reads it: name, " — ", its kind's label, a blank and the description. */
export function portLabel(port: PortEntry, kindLabel: string): string {
  return `${port.name} — ${kindLabel} ${port.description ?? ""}`;
}

/**
 * The values a selector offers, with the chosen one added at the end when the list lacks it
 * (a remembered port that is unplugged now), so the selector never shows another value than
 * the one a connect would send.
 */
export function withChosen(values: readonly string[], chosen: string): string[] {
  return chosen === "" || values.includes(chosen) ? [...values] : [...values, chosen];
}
