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

const localeOf = (lang: Lang): string => (lang === "sq" ? "sq-AL" : "en-GB");

/** Which parts of a moment a local text shows. */
export type DateTimeStyle = "date_time" | "time" | "full";

const STYLE_OPTIONS: Record<DateTimeStyle, Intl.DateTimeFormatOptions> = {
  date_time: { dateStyle: "medium", timeStyle: "short" },
  time: { timeStyle: "medium" },
  // What toLocaleString gives: the default date and time, with seconds.
  full: { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" },
};

const pad2 = (n: number): string => String(n).padStart(2, "0");

/**
 * The same moment as day.month.year and a 24-hour time, for a browser that ships without the
 * locale's data (some builds carry no Albanian): their fallback would be another language's
 * month names and a 12-hour clock.
 */
function numericDateTime(at: Date, style: DateTimeStyle): string {
  const date = `${pad2(at.getDate())}.${pad2(at.getMonth() + 1)}.${at.getFullYear()}`;
  const minutes = `${pad2(at.getHours())}:${pad2(at.getMinutes())}`;
  const seconds = `${minutes}:${pad2(at.getSeconds())}`;
  if (style === "time") return seconds;
  return `${date}, ${style === "full" ? seconds : minutes}`;
}

const formatters = new Map<string, Intl.DateTimeFormat | null>();

/** The platform's formatter for the language and style, or null when it lacks the locale. */
function formatterFor(lang: Lang, style: DateTimeStyle): Intl.DateTimeFormat | null {
  const key = `${lang}/${style}`;
  if (!formatters.has(key)) {
    const locale = localeOf(lang);
    const known = Intl.DateTimeFormat.supportedLocalesOf([locale]).length > 0;
    formatters.set(key, known ? new Intl.DateTimeFormat(locale, STYLE_OPTIONS[style]) : null);
  }
  return formatters.get(key) ?? null;
}

/** Local text of Unix milliseconds in the language's locale. */
export function localDateTime(ms: number, lang: Lang, style: DateTimeStyle): string {
  const at = new Date(ms);
  return formatterFor(lang, style)?.format(at) ?? numericDateTime(at, style);
}

/** Local date (medium) and time (short) of Unix milliseconds; "—" for a missing or zero time. */
export function formatDateTime(ms: number | null | undefined, lang: Lang): string {
  if (ms === null || ms === undefined || ms === 0 || !Number.isFinite(ms)) return MISSING;
  return localDateTime(ms, lang, "date_time");
}

/** Local time of day of Unix milliseconds (event log). */
export function formatTime(ms: number, lang: Lang): string {
  return localDateTime(ms, lang, "time");
}

/** A byte as two upper-case hex digits with a leading zero. */
export function hex2(byte: number): string {
  return (byte & 0xff).toString(16).toUpperCase().padStart(2, "0");
}

/** A missing value (null, undefined or empty text) as "—". */
export function orDash(value: string | number | null | undefined): string {
  return value === null || value === undefined || value === "" ? MISSING : String(value);
}
