// Reading the store's last control-unit scan.
import type { ScanModule, ScanResult } from "../frame/types";

/** The unit of the last scan at that address, if the scan holds one. */
export function scannedUnit(scan: ScanResult | null, address: string): ScanModule | undefined {
  return scan?.modules.find((unit) => unit.ident.address === address);
}
