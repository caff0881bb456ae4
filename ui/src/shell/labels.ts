import type { ConnectionInfo, Vehicle } from "../frame/types";
import { hostValueText } from "../views/hostValues";

/** Make, model and registration (the VIN when there is no registration), empty parts left out. */
export function vehicleLabel(vehicle: Vehicle): string {
  const last = vehicle.registration ? vehicle.registration : vehicle.vin;
  return [vehicle.make, vehicle.model, last].filter((part) => part !== null && part !== undefined && part !== "").join(" · ");
}

/**
 * "DEMO" or the adapter's name, then " · " and the protocol (nothing when it has none), in the
 * interface language where the host names it in English.
 */
export function connectionLabel(connection: ConnectionInfo): string {
  const { info } = connection;
  return `${info.is_demo ? "DEMO" : info.name} · ${info.protocol === null ? "" : hostValueText(info.protocol)}`;
}

export const BELL_CAP = 99;
export const bellCount = (unread: number): number => Math.min(unread, BELL_CAP);
