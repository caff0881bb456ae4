// Rules of the history page that need no screen.
import { makeModel } from "../../views/vehicleRecord";
import type { Tone } from "../../components/tone";
import type { SessionRow } from "./records";

/** Make and model, else the session's VIN, else "—". */
export function sessionVehicleText(row: Pick<SessionRow, "make" | "model" | "vin">): string {
  return makeModel(row) || row.vin || "—";
}

/** A coding change reads as good only when the write was verified. */
export const codingResultTone = (status: string): Tone => (status === "verified" ? "ok" : "err");

/** The trouble-code badge warns as soon as there is one code. */
export const dtcCountTone = (count: number): Tone => (count > 0 ? "err" : "ok");
