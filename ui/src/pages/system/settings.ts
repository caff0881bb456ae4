// The settings page's rules: number fields, the workshop logo, the backup file name, log lines.
import { localDateTime } from "../../format/format";
import type { LogRow } from "../../frame/types";
import type { Lang } from "../../i18n";

export interface NumberFieldRule {
  key: "adapter.timeout_ms" | "live.refresh_ms";
  min: number;
  max: number;
  step: number;
  fallback: number;
}

export const TIMEOUT_FIELD: NumberFieldRule = { key: "adapter.timeout_ms", min: 200, max: 10000, step: 100, fallback: 2000 };
export const REFRESH_FIELD: NumberFieldRule = { key: "live.refresh_ms", min: 200, max: 5000, step: 50, fallback: 500 };

/**
 * The text saved when a number field is left: zero, empty or not a number gives the field's
 * default; anything else is clamped to the field's range (not rounded).
 */
export function numberFieldValue(text: string, rule: NumberFieldRule): string {
  const n = text.trim() === "" ? NaN : Number(text);
  const value = !Number.isFinite(n) || n === 0 ? rule.fallback : Math.min(rule.max, Math.max(rule.min, n));
  return String(value);
}

/** The largest logo file accepted; a larger one is ignored. */
export const LOGO_MAX_BYTES = 300 * 1024;

export const acceptsLogo = (file: { size: number; type: string }): boolean =>
  file.size <= LOGO_MAX_BYTES && (file.type === "image/png" || file.type === "image/jpeg");

/** "karvelo-backup-YYYY-MM-DD.sqlite" with the date in UTC. */
export function backupFileName(now: Date): string {
  return `karvelo-backup-${now.toISOString().slice(0, 10)}.sqlite`;
}

/** One line of the global log: local date and time, " #", the session or "-", the level, the message. */
export function globalLogLine(row: LogRow, lang: Lang): string {
  const at = localDateTime(row.created_at, lang, "full");
  return `${at} #${row.session_id ?? "-"} [${row.level}] ${row.message}`;
}
