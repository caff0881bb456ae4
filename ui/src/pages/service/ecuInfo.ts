// The ECU-information read: the standard identification identifiers of one unit, one request each.
import { toCommandError, type CommandError } from "../../frame/commandError";
import type { DidRead } from "../../views/dataIdentifier";

export interface EcuInfoIdentifier {
  did: string;
  /** A translation key, or a plain text when `plain`. */
  label: string;
  plain?: boolean;
}

export const ECU_INFO_IDENTIFIERS: readonly EcuInfoIdentifier[] = [
  { did: "F187", label: "ecu.part_number" },
  { did: "F189", label: "ecu.software" },
  { did: "F191", label: "ecu.hardware" },
  { did: "F1A3", label: "ecu.hardware_version" },
  { did: "F197", label: "ecu.system_name" },
  { did: "F18C", label: "ecu.serial" },
  { did: "F190", label: "VIN", plain: true },
  { did: "0600", label: "ecu.coding" },
];

/** The part number answers first; a unit that has no answer to it is taken as absent. */
const PRESENCE_DID = "F187";

export type EcuInfoRow = EcuInfoIdentifier & ({ read: DidRead } | { error: CommandError });

export interface ReadEcuInfoOptions {
  /** Called with the rows so far after each identifier. */
  onRows?: (rows: EcuInfoRow[]) => void;
  /** Checked before each request; true stops the reading (another unit was chosen). */
  cancelled?: () => boolean;
}

/**
 * Reads the identifiers in order. A failure is kept as that identifier's row and the reading
 * goes on, except that "no_data" for the part number ends it after that row.
 */
export async function readEcuInfo(
  read: (did: string) => Promise<DidRead>,
  { onRows, cancelled }: ReadEcuInfoOptions = {},
): Promise<EcuInfoRow[]> {
  const rows: EcuInfoRow[] = [];
  for (const identifier of ECU_INFO_IDENTIFIERS) {
    if (cancelled?.()) break;
    let row: EcuInfoRow;
    try {
      row = { ...identifier, read: await read(identifier.did) };
    } catch (e) {
      row = { ...identifier, error: toCommandError(e) };
    }
    rows.push(row);
    onRows?.([...rows]);
    if ("error" in row && identifier.did === PRESENCE_DID && row.error.code === "no_data") break;
  }
  return rows;
}
