// The coding page's rules: a stored backup row and the file it is exported as.
import { writeCodingBackup } from "./coding";

/** One row of backups_list. */
export interface BackupRow {
  id: number;
  address: string;
  part_number: string | null;
  coding: string;
  kind: "original" | "profile";
  name: string;
  source: string;
  vin: string | null;
  /** 0 or 1 as stored. */
  is_demo: number | boolean;
  /** Unix milliseconds. */
  created_at: number;
}

/** An ISO 8601 text in UTC with milliseconds; empty for a time that is no date. */
export function isoTime(ms: number): string {
  const date = new Date(ms);
  return Number.isFinite(date.getTime()) ? date.toISOString() : "";
}

/** The file of a stored backup; an unnamed one is called by its kind and address ("original 09"). */
export function backupRowFile(row: BackupRow): string {
  return writeCodingBackup({
    address: row.address,
    part_number: row.part_number ?? "",
    coding: row.coding,
    name: row.name !== "" && row.name != null ? row.name : `${row.kind} ${row.address}`,
    source: row.source,
    created_at: isoTime(row.created_at),
    is_demo: row.is_demo === 1 || row.is_demo === true,
  });
}

export function backupRowFileName(row: Pick<BackupRow, "address" | "id">): string {
  return `coding-${row.address}-${row.id}.json`;
}
