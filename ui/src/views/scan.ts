// Reading the store's last control-unit scan.
import type { ScanOrigin } from "../frame/store";
import type { ConnectionInfo, ScanModule, ScanResult } from "../frame/types";

/** The unit of the last scan at that address, if the scan holds one. */
export function scannedUnit(scan: ScanResult | null, address: string): ScanModule | undefined {
  return scan?.modules.find((unit) => unit.ident.address === address);
}

/**
 * Whether the kept scan was made on a connection other than the one open now (or on one since
 * closed): the units it shows may have changed since, so it is shown as of its time.
 */
export function isEarlierScan(from: ScanOrigin | null, connection: Pick<ConnectionInfo, "session_id"> | null): boolean {
  if (from === null) return false;
  return connection === null || from.sessionId !== connection.session_id;
}
