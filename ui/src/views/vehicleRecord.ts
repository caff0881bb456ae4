// Rules of the vehicle record that the identification and garage pages share: where each field's
// value came from, the VIN form, the mileage and the short texts that name a vehicle.
import type { Tone } from "../components/tone";
import type { SessionRow, Vehicle } from "../frame/types";

/** The text fields of the vehicle editor, in its order (labels `vehicle.<field>`). */
export const VEHICLE_TEXT_FIELDS = [
  "vin",
  "make",
  "model",
  "generation",
  "model_year",
  "engine_code",
  "engine_type",
  "fuel_type",
  "transmission",
  "registration",
] as const;

export type VehicleTextField = (typeof VEHICLE_TEXT_FIELDS)[number];

export const VIN_LENGTH = 17;
export const TEXT_FIELD_MAX = 80;

/** How a value was obtained; a field without an entry counts as typed by hand. */
export type Source = "ecu" | "detected" | "manual" | "imported";

export const SOURCE_TONES: Record<string, Tone> = {
  ecu: "ok",
  detected: "accent",
  manual: "neutral",
  imported: "warn",
};

/** The badge of a field: its tone and the key of its text, or "unavailable" without a value. */
export function sourceBadge(source: string | undefined, hasValue: boolean): { tone: Tone; key: string } {
  if (!hasValue) return { tone: "neutral", key: "sources.unavailable" };
  const shown = source ?? "manual";
  return { tone: SOURCE_TONES[shown] ?? "neutral", key: `sources.${shown}` };
}

/** 17 characters of digits and capitals without I, O and Q, as the host checks it. */
export function isValidVin(vin: string): boolean {
  return /^[A-HJ-NPR-Z0-9]{17}$/.test(vin);
}

/** A VIN the editor must refuse: not empty and not valid. */
export const vinIsWrong = (vin: string): boolean => vin !== "" && !isValidVin(vin);

/** The mileage of a number field: empty gives none, else a whole number that is at least 0. */
export function mileageFromInput(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  if (!Number.isFinite(n)) return null;
  return Math.max(0, Math.round(n));
}

/**
 * One typed change of a text field: the VIN in capitals and cut at 17 characters, the others at
 * 80. A value that came from somewhere else becomes the technician's own.
 */
export function editTextField(vehicle: Vehicle, field: VehicleTextField, typed: string): Vehicle {
  const value = field === "vin" ? typed.toUpperCase().slice(0, VIN_LENGTH) : typed.slice(0, TEXT_FIELD_MAX);
  const source = vehicle.sources[field];
  const sources = source !== undefined && source !== "manual" ? { ...vehicle.sources, [field]: "manual" } : vehicle.sources;
  return { ...vehicle, [field]: value, sources };
}

/** Before saving: every filled text field without a source is marked as typed by hand. */
export function withManualSources(vehicle: Vehicle): Vehicle {
  const sources = { ...vehicle.sources };
  for (const field of VEHICLE_TEXT_FIELDS) {
    if (vehicle[field] !== "" && sources[field] === undefined) sources[field] = "manual";
  }
  return { ...vehicle, sources };
}

/** Make and model joined by a blank, whichever of them is present; empty when neither is. */
export function makeModel(row: { make?: string | null; model?: string | null }): string {
  return [row.make, row.model].filter((part): part is string => typeof part === "string" && part.trim() !== "").join(" ");
}

/** The vehicle a session was with: make and model, else the VIN the session read, else nothing. */
export function sessionVehicleText(row: Pick<SessionRow, "make" | "model" | "vin">): string {
  return makeModel(row) || (row.vin ?? "");
}
