// The error object every command failure reaches a page as, and the shape of one part of a multi-part read.

export interface CommandError {
  code: string;
  message: string;
}

/** A unit whose answer to a request sent to every unit was cut short. */
export interface UnitError {
  ecu: string;
  error: CommandError;
}

/**
 * One part of a multi-part read: exactly one of `ok` (the value) and `error` is present. A value
 * read from several units may carry `unit_errors`: the units whose answers were cut short, so the
 * value holds only what the other units answered in full.
 */
export type PartResult<T> = { ok: T; unit_errors?: UnitError[] } | { error: CommandError };

/** The units cut short beside a part's value; none when the part failed as a whole. */
export function unitErrorsOf<T>(part: PartResult<T> | null | undefined): UnitError[] {
  return isOk(part) ? (part.unit_errors ?? []) : [];
}

/** Decides by the presence of the member, never by its truth: `{ok: []}` is a success. */
export function isOk<T>(part: PartResult<T> | null | undefined): part is { ok: T } {
  return part != null && typeof part === "object" && "ok" in part;
}

export function isErr<T>(part: PartResult<T> | null | undefined): part is { error: CommandError } {
  return part != null && typeof part === "object" && !("ok" in part) && "error" in part;
}

/**
 * Whether a rejection is a command error as the host sends it: a plain data object (what both
 * bridges hand over, parsed from JSON) with a text `code` and a text `message`. An exception is
 * never one, though a browser's DOMException also has a `code` (a number) and a `message`.
 */
export function isCommandError(value: unknown): value is CommandError {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return false;
  const { code, message } = value as Record<string, unknown>;
  return typeof code === "string" && typeof message === "string";
}

/**
 * Normalises any rejection into a command error. The host's own error objects pass through;
 * the shell's plain-text refusals (unknown command, bad argument), thrown exceptions and browser
 * errors become "internal_error" with their text as message.
 */
export function toCommandError(value: unknown): CommandError {
  if (isCommandError(value)) return value;
  let message: string;
  if (value instanceof Error) message = value.message;
  else if (typeof value === "string") message = value;
  else {
    try {
      message = value === undefined ? "undefined" : typeof value === "object" ? JSON.stringify(value) : String(value);
    } catch {
      message = String(value);
    }
  }
  return { code: "internal_error", message };
}
