// The settings as the user interface reads them. Every value is a text on the host; a key that
// is absent takes its default here.
import type { Lang } from "../i18n";

export type Theme = "dark" | "light";
export type TempUnit = "C" | "F";
export type DistUnit = "km" | "mi";
export type SettingsMap = Record<string, string>;

export const SETTING_DEFAULTS = {
  language: "sq",
  theme: "dark",
  "units.temperature": "C",
  "units.distance": "km",
  "adapter.kind": "elm327_serial",
  "adapter.port": "",
  "adapter.baud": "38400",
  "adapter.timeout_ms": "2000",
  "live.refresh_ms": "500",
  "live.favorites": "[]",
  "live.groups": "{}",
  "report.language": "sq",
  "workshop.name": "",
  "workshop.address": "",
  "workshop.phone": "",
  "workshop.logo": "",
  "report.footer": "",
  current_vehicle_id: "",
} as const;

export type SettingKey = keyof typeof SETTING_DEFAULTS;

/** The stored text of a setting, or its default when the map lacks the key. */
export function settingOr(settings: SettingsMap, key: SettingKey): string {
  const value = settings[key];
  return value === undefined ? SETTING_DEFAULTS[key] : value;
}

export const readLang = (settings: SettingsMap): Lang => (settings.language === "en" ? "en" : "sq");
export const readTheme = (settings: SettingsMap): Theme => (settings.theme === "light" ? "light" : "dark");
export const readTemp = (settings: SettingsMap): TempUnit => (settings["units.temperature"] === "F" ? "F" : "C");
export const readDist = (settings: SettingsMap): DistUnit => (settings["units.distance"] === "mi" ? "mi" : "km");
export const readReportLang = (settings: SettingsMap): Lang => (settings["report.language"] === "en" ? "en" : "sq");

/** The workshop's heading and footer of the reports; absent texts are empty. */
export interface Workshop {
  name: string;
  address: string;
  phone: string;
  /** A data URL of the logo image, or empty. */
  logo: string;
  footer: string;
}

export function readWorkshop(settings: SettingsMap): Workshop {
  return {
    name: settingOr(settings, "workshop.name"),
    address: settingOr(settings, "workshop.address"),
    phone: settingOr(settings, "workshop.phone"),
    logo: settingOr(settings, "workshop.logo"),
    footer: settingOr(settings, "report.footer"),
  };
}

/** A numeric setting such as "adapter.timeout_ms"; the default when the text is not a number. */
export function numberSetting(settings: SettingsMap, key: SettingKey): number {
  const n = Number(settingOr(settings, key));
  return Number.isFinite(n) && settingOr(settings, key).trim() !== "" ? n : Number(SETTING_DEFAULTS[key]);
}

/**
 * The adapter time-out for adapter_connect: whole milliseconds, since the host decodes an unsigned
 * integer and refuses a fraction. A stored text that is not a positive number gives the default.
 */
export function adapterTimeoutMs(settings: SettingsMap): number {
  const fallback = Number(SETTING_DEFAULTS["adapter.timeout_ms"]);
  const ms = Math.round(numberSetting(settings, "adapter.timeout_ms"));
  return ms > 0 ? ms : fallback;
}

/** Parsed JSON of a text; the fallback when the text is empty, absent or does not parse. */
export function parseJsonOr<T>(text: string | null | undefined, fallback: T): T {
  if (text === null || text === undefined || text === "") return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}
