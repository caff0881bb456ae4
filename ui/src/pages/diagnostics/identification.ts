// Rules of the identification page: the make a VIN names and the record a read VIN is saved into.
import { isOk, type PartResult } from "../../frame/commandError";
import { blankVehicle, type Vehicle } from "../../frame/types";

/** The result of obd_vehicle_info. */
export interface VehicleInfo {
  vin: PartResult<string>;
  calibration_id: PartResult<string>;
  protocol: string | null;
  is_demo: boolean;
}

/** World manufacturer identifiers (the first three characters of a VIN) and their makes. */
const MAKES: Record<string, string> = {
  WVW: "Volkswagen",
  "1VW": "Volkswagen",
  "3VW": "Volkswagen",
  WV1: "Volkswagen Commercial Vehicles",
  WV2: "Volkswagen Commercial Vehicles",
  WAU: "Audi",
  WUA: "Audi",
  TRU: "Audi",
  VSS: "SEAT",
  TMB: "Škoda",
};

/** The make of a VIN's manufacturer identifier, in any case; null when the table lacks it. */
export function makeFromVin(vin: string | null | undefined): string | null {
  if (!vin || vin.length < 3) return null;
  return MAKES[vin.slice(0, 3).toUpperCase()] ?? null;
}

/** The VIN of a read, or null when the vehicle did not give one. */
export const readVin = (info: VehicleInfo | null): string | null => (info && isOk(info.vin) ? info.vin.ok : null);

/**
 * The record a read VIN is saved into. The current vehicle is kept when it is of the same kind
 * (DEMO or real) as the connection and has no VIN or this one; otherwise a new record is begun,
 * so a DEMO read never overwrites a real car nor one car's record another's VIN.
 */
export function recordForVin(current: Vehicle | null, connectionIsDemo: boolean, vin: string): Vehicle {
  const keep = current !== null && current.is_demo === connectionIsDemo && (current.vin === "" || current.vin === vin);
  const base: Vehicle = keep ? { ...current, sources: { ...current.sources } } : { ...blankVehicle(), is_demo: connectionIsDemo };
  const record: Vehicle = { ...base, vin, sources: { ...base.sources, vin: "ecu" } };
  const make = makeFromVin(vin);
  if (make !== null && record.make === "") {
    record.make = make;
    record.sources.make = "detected";
  }
  return record;
}
