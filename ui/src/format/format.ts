// Number, unit, date and byte formats shared by every page.
import type { Lang } from "../i18n";
import type { DistUnit, TempUnit } from "../frame/settings";

export const MISSING = "—";

export interface Converted {
  value: number;
  unit: string;
}

const KM_TO_MI = 0.621371;

/** Converts a value into the technician's chosen units; other units pass unchanged. */
export function convertUnit(value: number, unit: string, temp: TempUnit, dist: DistUnit): Converted {
  if (unit === "°C" && temp === "F") return { value: value * 1.8 + 32, unit: "°F" };
  if (unit === "km" && dist === "mi") return { value: value * KM_TO_MI, unit: "mi" };
  if (unit === "km/h" && dist === "mi") return { value: value * KM_TO_MI, unit: "mph" };
  return { value, unit };
}

/** Number of decimals for a value in its (converted) unit. */
export function decimalsFor(value: number, unit: string): number {
  if (unit === "V" || unit === "λ") return 3;
  if (unit === "g/s" || unit === "L/h" || unit === "%") return 1;
  return Math.abs(value) < 10 ? 1 : 0;
}

/** The value rounded to the decimals of its unit, as text. */
export function formatDecimals(value: number, unit: string): string {
  const text = value.toFixed(decimalsFor(value, unit));
  // A small negative value that rounds to zero is shown as zero, not "-0.0".
  return /^-0(\.0+)?$/.test(text) ? text.slice(1) : text;
}

export const localeOf = (lang: Lang): string => (lang === "sq" ? "sq-AL" : "en-GB");

/** Local date (medium) and time (short) of Unix milliseconds; "—" for a missing or zero time. */
export function formatDateTime(ms: number | null | undefined, lang: Lang): string {
  if (ms === null || ms === undefined || ms === 0 || !Number.isFinite(ms)) return MISSING;
  return new Intl.DateTimeFormat(localeOf(lang), { dateStyle: "medium", timeStyle: "short" }).format(new Date(ms));
}

/** Local time of day of Unix milliseconds (event log). */
export function formatTime(ms: number, lang: Lang): string {
  return new Intl.DateTimeFormat(localeOf(lang), { timeStyle: "medium" }).format(new Date(ms));
}

/** A byte as two upper-case hex digits with a leading zero. */
export function hex2(byte: number): string {
  return (byte & 0xff).toString(16).toUpperCase().padStart(2, "0");
}

/** A missing value (null, undefined or empty text) as "—". */
export function orDash(value: string | number | null | undefined): string {
  return value === null || value === undefined || value === "" ? MISSING : String(value);
}
