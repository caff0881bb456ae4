// The long-coding page's rules: what the adapter can write, the editor's texts, and how an
// imported backup becomes a proposal.
import {
  codingToHex,
  parseCodingText,
  writeCodingBackup,
  type Coding,
  type CodingBackup,
  type CodingResult,
} from "./coding";
import { isoTime } from "./codingBackups";

/** The write request: service, two identifier bytes, then the coding. */
export function writeRequestBytes(codingLength: number): number {
  return codingLength + 3;
}

/**
 * Whether the adapter can send the write: it must write at all, and a request longer than one
 * CAN single frame (7 bytes) needs multi-frame sending.
 */
export function canWriteCoding(codingLength: number, canWriteSingle: boolean, canWriteMulti: boolean): boolean {
  return canWriteSingle && (writeRequestBytes(codingLength) <= 7 || canWriteMulti);
}

/** The bits set in a mask as "byte.bit", from bit 0 up: "0.2, 0.7". */
export function changedBitsText(index: number, mask: number): string {
  const bits: string[] = [];
  for (let bit = 0; bit < 8; bit++) if (mask & (1 << bit)) bits.push(`${index}.${bit}`);
  return bits.join(", ");
}

/** A byte as eight binary digits, bit 7 first. */
export function byteBits(value: number): string {
  return (value & 0xff).toString(2).padStart(8, "0");
}

/** The value typed into the byte field when it should be applied: one or two hex digits that change the byte. */
export function byteFieldValue(text: string, current: number): number | null {
  if (!/^[0-9A-Fa-f]{1,2}$/.test(text)) return null;
  const value = parseInt(text, 16);
  return value === current ? null : value;
}

/** A typed proposal: it must parse and keep the original's length. */
export function proposalFromText(text: string, originalLength: number): CodingResult<number[]> {
  const parsed = parseCodingText(text);
  if (!parsed.ok) return parsed;
  if (parsed.value.length !== originalLength) return { ok: false, code: "coding_length_changed" };
  return parsed;
}

/**
 * Whether an imported backup fits the unit being coded; its coding when it does. A backup
 * without a part number, or a unit whose part number is unknown, is matched by address and
 * length alone.
 */
export function importedProposal(
  backup: CodingBackup,
  selectedAddress: string,
  readLength: number | null,
  identityPartNumber: string,
): CodingResult<number[]> {
  if (backup.address !== selectedAddress.toUpperCase()) return { ok: false, code: "backup_wrong_module" };
  const coding = parseCodingText(backup.coding);
  if (!coding.ok) return coding;
  if (readLength !== null && coding.value.length !== readLength) return { ok: false, code: "coding_length_changed" };
  if (backup.part_number !== "" && identityPartNumber !== "" && backup.part_number !== identityPartNumber) {
    return { ok: false, code: "backup_part_mismatch" };
  }
  return coding;
}

/** The file of the current proposal, named by the address and the time of the export. */
export function proposalFile(address: string, partNumber: string, proposal: Coding, isDemo: boolean, now: Date): string {
  const at = isoTime(now.getTime());
  return writeCodingBackup({
    address,
    part_number: partNumber,
    coding: codingToHex(proposal),
    name: `${address} ${at}`,
    source: "karvelo",
    created_at: at,
    is_demo: isDemo,
  });
}

export function proposalFileName(address: string): string {
  return `coding-${address}.json`;
}
