// The rules of the live-data page: which PIDs the list shows, the selection, the readings held
// per PID, the samples the charts and recordings are made of, and the polling rhythm.
import type { CommandError } from "../../frame/commandError";
import { numberSetting, parseJsonOr, type SettingKey, type SettingsMap } from "../../frame/settings";
import type { PidReading, ReadPidsResult, SupportedPid } from "../../frame/types";


/** One polling cycle: `t` (Unix ms, our clock) and `p<pid>` with the raw number of each PID. */
export interface Sample {
  t: number;
  [member: string]: number;
}

export const MAX_SELECTED = 8;
/** Samples kept for the live charts and the live CSV. */
export const SAMPLE_LIMIT = 600;
/** A held reading gives way to another control unit's only once it is this old. */
export const HOLD_MS = 5000;

export const PALETTE = ["#1f9bff", "#22d3ee", "#2fbf71", "#f2a93b", "#ef5350", "#a78bfa", "#f472b6", "#94a3b8"] as const;

export const rowColor = (index: number): string => PALETTE[index % PALETTE.length];

/** The member of a sample that holds one PID's number: "p12" for PID 0x0C. */
export const sampleMember = (pid: number): string => `p${pid}`;

/**
 * The list as shown: entries whose translated label or lower-case hex number contains the
 * search text (lower-cased, not trimmed), favourites first, otherwise in the host's order.
 */
export function filterPids(
  list: readonly SupportedPid[],
  search: string,
  favorites: readonly number[],
  labelOf: (entry: SupportedPid) => string,
): SupportedPid[] {
  const query = search.toLowerCase();
  const shown = list.filter(
    (entry) => query === "" || labelOf(entry).toLowerCase().includes(query) || entry.pid.toString(16).includes(query),
  );
  const favorite = new Set(favorites);
  return [...shown.filter((e) => favorite.has(e.pid)), ...shown.filter((e) => !favorite.has(e.pid))];
}

/** Removes a selected PID, or appends an unselected one while fewer than eight are selected. */
export function toggleSelected(selection: readonly number[], pid: number): number[] {
  if (selection.includes(pid)) return selection.filter((p) => p !== pid);
  return selection.length >= MAX_SELECTED ? [...selection] : [...selection, pid];
}

/** A group's PIDs as a selection: no repeats, at most eight. */
export function groupSelection(pids: readonly number[]): number[] {
  return [...new Set(pids)].slice(0, MAX_SELECTED);
}

/** Adds a favourite, or removes it when it is one. */
export function toggleFavorite(favorites: readonly number[], pid: number): number[] {
  return favorites.includes(pid) ? favorites.filter((p) => p !== pid) : [...favorites, pid];
}

export type HeldReadings = Readonly<Record<number, PidReading>>;

/**
 * The reading shown per PID. A new reading replaces the held one when none is held, when it
 * comes from the same control unit, or when the held one is older than now − 5000 ms; so with two
 * units answering one PID the display stays on one unit until its value is five seconds old.
 */
export function holdReadings(held: HeldReadings, readings: readonly PidReading[], now: number): HeldReadings {
  const next: Record<number, PidReading> = { ...held };
  for (const reading of readings) {
    const current = next[reading.pid];
    if (!current || current.ecu === reading.ecu || current.timestamp_ms < now - HOLD_MS) next[reading.pid] = reading;
  }
  return next;
}

/** The raw number of a reading, or null for a coded text, a monitor status or no number. */
export function numericValue(reading: PidReading): number | null {
  const v = reading.value;
  return v.type === "number" && typeof v.value === "number" && Number.isFinite(v.value) ? v.value : null;
}

/** The sample of one cycle: the first numeric reading of each PID wins. */
export function makeSample(readings: readonly PidReading[], now: number): Sample {
  const sample: Sample = { t: now };
  for (const reading of readings) {
    const value = numericValue(reading);
    const member = sampleMember(reading.pid);
    if (value !== null && !(member in sample)) sample[member] = value;
  }
  return sample;
}

export interface Extremes {
  min: number;
  max: number;
}

/** Minimum and maximum per PID over every numeric reading (raw values). */
export function updateExtremes(
  extremes: Readonly<Record<number, Extremes>>,
  readings: readonly PidReading[],
): Record<number, Extremes> {
  const next: Record<number, Extremes> = { ...extremes };
  for (const reading of readings) {
    const value = numericValue(reading);
    if (value === null) continue;
    const seen = next[reading.pid];
    next[reading.pid] = seen ? { min: Math.min(seen.min, value), max: Math.max(seen.max, value) } : { min: value, max: value };
  }
  return next;
}

/** The buffer with the sample appended, keeping only the last `limit`. */
export function appendBounded<T>(buffer: readonly T[], item: T, limit: number): T[] {
  const next = buffer.length >= limit ? buffer.slice(buffer.length - limit + 1) : buffer.slice();
  next.push(item);
  return next;
}

/** Per-PID errors of the last cycle, by PID. */
export function errorsByPid(errors: ReadPidsResult["errors"]): Record<number, CommandError> {
  const out: Record<number, CommandError> = {};
  for (const { pid, error } of errors) if (!(pid in out)) out[pid] = error;
  return out;
}

/**
 * Wait before the next cycle: the interval counts from one cycle's start to the next, so the
 * cycle's own duration is taken off, down to starting at once.
 */
export function nextCycleDelay(intervalMs: number, cycleMs: number): number {
  return Math.max(0, intervalMs - cycleMs);
}

/** A reading is stale when it is older than three intervals and half a second. */
export function isStale(ageMs: number, intervalMs: number): boolean {
  return ageMs > 3 * intervalMs + 500;
}

/** What the age column shows for a reading taken at `takenMs`: its age in ms, or stale. */
export function readingAge(nowMs: number, takenMs: number, intervalMs: number): { stale: true } | { stale: false; ms: number } {
  const ms = nowMs - takenMs;
  return isStale(ms, intervalMs) ? { stale: true } : { stale: false, ms };
}

/** The polling interval: the stored number (500 when unset), but never below 200 ms. */
export function readRefreshMs(settings: SettingsMap): number {
  return Math.max(200, numberSetting(settings, "live.refresh_ms"));
}

export const LIVE_FAVORITES_KEY: SettingKey = "live.favorites";
export const LIVE_GROUPS_KEY: SettingKey = "live.groups";

const isPidNumber = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 255;

/** Favourite PID numbers; unreadable or absent text, and entries that are no PID, count as none. */
export function readFavorites(settings: SettingsMap): number[] {
  const value = parseJsonOr<unknown>(settings[LIVE_FAVORITES_KEY], []);
  return Array.isArray(value) ? value.filter(isPidNumber) : [];
}

/** Named PID groups; unreadable or absent text counts as no groups, a malformed entry is left out. */
export function readGroups(settings: SettingsMap): Record<string, number[]> {
  const value = parseJsonOr<unknown>(settings[LIVE_GROUPS_KEY], {});
  if (value === null || typeof value !== "object" || Array.isArray(value)) return {};
  const groups: Record<string, number[]> = {};
  for (const [name, pids] of Object.entries(value)) {
    if (Array.isArray(pids)) groups[name] = pids.filter(isPidNumber);
  }
  return groups;
}
