// Rules of the dashboard: the recent-sessions list and where its buttons lead.
import type { PageId } from "../../frame/pages";
import { makeModel } from "../../views/vehicleRecord";

export const RECENT_SESSIONS = 8;

export const QUICK_ACTIONS: readonly PageId[] = ["scan", "dtc", "live", "reports"];

/** A row of sessions_list as the dashboard reads it; the vehicle columns are null without one. */
export interface SessionRow {
  id: number;
  started_at: number;
  make: string | null;
  model: string | null;
  vin: string | null;
  interface_name: string;
  dtc_count: number;
  is_demo: number | boolean;
}

/** Make and model of the session's vehicle, else the VIN the session read, else nothing. */
export function sessionVehicleText(row: SessionRow): string {
  return makeModel(row) || (row.vin ?? "");
}
