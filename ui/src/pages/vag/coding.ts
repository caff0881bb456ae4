// Codings as byte lists: the hex text a technician types, bit and byte edits, the difference to
// the original, the editor's undo history and the coding-backup file. Every failure is a code of
// the group "coding_errors", returned as a value.

/** The codes in the order the checks are made. */
export const CODING_ERROR_CODES = [
  "coding_empty",
  "coding_odd_length",
  "coding_not_hex",
  "coding_too_long",
  "out_of_range",
  "coding_length_changed",
  "backup_invalid_json",
  "backup_wrong_format",
  "backup_bad_address",
  "backup_bad_coding",
  "backup_wrong_module",
  "backup_part_mismatch",
] as const;

export type CodingErrorCode = (typeof CODING_ERROR_CODES)[number];

export type CodingResult<T> = { ok: true; value: T } | { ok: false; code: CodingErrorCode };

/** A coding: bytes 0 to 255, at most MAX_CODING_BYTES of them. */
export type Coding = readonly number[];

export const MAX_CODING_BYTES = 128;

export const CODING_BACKUP_FORMAT = "karvelo.coding.v1";

const ok = <T>(value: T): CodingResult<T> => ({ ok: true, value });
const fail = <T>(code: CodingErrorCode): CodingResult<T> => ({ ok: false, code });

/** Hex text to bytes; blanks, ":" and "-" may separate the digits. */
export function parseCodingText(text: string): CodingResult<number[]> {
  const digits = text.replace(/[\s:-]/g, "");
  if (digits === "") return fail("coding_empty");
  if (digits.length % 2 !== 0) return fail("coding_odd_length");
  if (!/^[0-9A-Fa-f]+$/.test(digits)) return fail("coding_not_hex");
  if (digits.length / 2 > MAX_CODING_BYTES) return fail("coding_too_long");
  const bytes: number[] = [];
  for (let i = 0; i < digits.length; i += 2) bytes.push(parseInt(digits.slice(i, i + 2), 16));
  return ok(bytes);
}

export function codingToHex(coding: Coding, separator = ""): string {
  return coding.map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(separator);
}

function isIndexOf(coding: Coding, index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < coding.length;
}

export function setCodingBit(coding: Coding, index: number, bit: number, on: boolean): CodingResult<number[]> {
  if (!isIndexOf(coding, index) || !Number.isInteger(bit) || bit < 0 || bit > 7) return fail("out_of_range");
  const copy = [...coding];
  copy[index] = on ? copy[index] | (1 << bit) : copy[index] & ~(1 << bit) & 0xff;
  return ok(copy);
}

export function setCodingByte(coding: Coding, index: number, value: number): CodingResult<number[]> {
  if (!isIndexOf(coding, index) || !Number.isInteger(value) || value < 0 || value > 255) return fail("out_of_range");
  const copy = [...coding];
  copy[index] = value;
  return ok(copy);
}

export interface CodingDiffRow {
  index: number;
  before: number;
  after: number;
  /** The bits that differ (before XOR after). */
  changedMask: number;
}

export function diffCoding(before: Coding, after: Coding): CodingResult<CodingDiffRow[]> {
  if (before.length !== after.length) return fail("coding_length_changed");
  const rows: CodingDiffRow[] = [];
  before.forEach((b, index) => {
    const a = after[index];
    if (a !== b) rows.push({ index, before: b, after: a, changedMask: b ^ a });
  });
  return ok(rows);
}

/** The editor's value history: every applied proposal, with undo and redo of any depth. */
export class CodingHistory {
  private readonly pastStack: number[][] = [];
  private futureStack: number[][] = [];
  private value: number[];

  constructor(initial: Coding) {
    this.value = [...initial];
  }

  get current(): Coding {
    return this.value;
  }

  get past(): readonly Coding[] {
    return this.pastStack;
  }

  get future(): readonly Coding[] {
    return this.futureStack;
  }

  /** Makes the coding current; the same coding again adds no entry and keeps the redo stack. */
  push(coding: Coding): void {
    if (codingToHex(coding) === codingToHex(this.value)) return;
    this.pastStack.push(this.value);
    this.futureStack = [];
    this.value = [...coding];
  }

  undo(): boolean {
    const previous = this.pastStack.pop();
    if (previous === undefined) return false;
    this.futureStack.push(this.value);
    this.value = previous;
    return true;
  }

  redo(): boolean {
    const next = this.futureStack.pop();
    if (next === undefined) return false;
    this.pastStack.push(this.value);
    this.value = next;
    return true;
  }

  get canUndo(): boolean {
    return this.pastStack.length > 0;
  }

  get canRedo(): boolean {
    return this.futureStack.length > 0;
  }
}

/** The members of a coding-backup file besides its format id. */
export interface CodingBackupFields {
  address: string;
  part_number: string;
  coding: string;
  name: string;
  source: string;
  /** ISO 8601 in UTC with milliseconds. */
  created_at: string;
  is_demo: boolean;
}

export interface CodingBackup extends CodingBackupFields {
  format: typeof CODING_BACKUP_FORMAT;
}

/** The file text: two-space indentation, members in their fixed order, no line end at the close. */
export function writeCodingBackup(fields: CodingBackupFields): string {
  const file: CodingBackup = {
    format: CODING_BACKUP_FORMAT,
    address: fields.address,
    part_number: fields.part_number,
    coding: fields.coding,
    name: fields.name,
    source: fields.source,
    created_at: fields.created_at,
    is_demo: fields.is_demo,
  };
  return JSON.stringify(file, null, 2);
}

/** A member read as text: numbers and booleans as written, anything else as the fallback. */
function textMember(value: unknown, fallback: string): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return fallback;
}

/** Reads a coding-backup file; the record comes back with its address and coding in upper case. */
export function readCodingBackup(text: string): CodingResult<CodingBackup> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return fail("backup_invalid_json");
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return fail("backup_wrong_format");
  const file = parsed as Record<string, unknown>;
  if (file.format !== CODING_BACKUP_FORMAT) return fail("backup_wrong_format");
  if (typeof file.address !== "string" || !/^[0-9A-Fa-f]{2}$/.test(file.address)) return fail("backup_bad_address");
  if (typeof file.coding !== "string") return fail("backup_bad_coding");
  const coding = parseCodingText(file.coding);
  if (!coding.ok) return fail(coding.code);
  return ok({
    format: CODING_BACKUP_FORMAT,
    address: file.address.toUpperCase(),
    part_number: textMember(file.part_number, ""),
    coding: file.coding.toUpperCase(),
    name: textMember(file.name, ""),
    source: textMember(file.source, "imported"),
    created_at: textMember(file.created_at, ""),
    is_demo: file.is_demo === true,
  });
}
