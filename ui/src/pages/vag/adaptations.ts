// The rules of the adaptations page: the identifier field and the list of this visit's reads.
import type { DidRead } from "../../views/dataIdentifier";

/** A successful read as the page keeps it: the unit, the answer and when it came. */
export interface SessionRead {
  address: string;
  read: DidRead;
  at: number;
}

export const QUICK_DIDS = ["F187", "F189", "F191", "F197", "F18C", "F190", "0600"] as const;

export const SESSION_READS_LIMIT = 50;

export const DID_FIELD_LENGTH = 4;

/** The field's text after typing: upper case, at most four characters. */
export function didFieldText(typed: string): string {
  return typed.toUpperCase().slice(0, DID_FIELD_LENGTH);
}

/** A read may start once a unit is chosen and the field holds exactly four hex digits. */
export function canReadDid(address: string | null, field: string): boolean {
  return address !== null && /^[0-9A-F]{4}$/i.test(field);
}

/** Adds a read in front; the oldest ones beyond the limit are dropped. */
export function addSessionRead(list: readonly SessionRead[], read: SessionRead): SessionRead[] {
  return [read, ...list].slice(0, SESSION_READS_LIMIT);
}
