// The text of a numeric PID value in the technician's units.
import type { DistUnit, TempUnit } from "../frame/settings";
import { convertUnit, formatDecimals, MISSING } from "../format/format";

export interface PidNumberText {
  text: string;
  unit: string;
}

/**
 * Converts, then rounds by the converted unit. A value the vehicle sent that is not a finite
 * number arrives as null and is shown as missing, without a unit, never as "NaN".
 */
export function pidNumberText(value: number | null, unit: string, temp: TempUnit, dist: DistUnit): PidNumberText {
  if (value === null || !Number.isFinite(value)) return { text: MISSING, unit: "" };
  const converted = convertUnit(value, unit, temp, dist);
  return { text: formatDecimals(converted.value, converted.unit), unit: converted.unit };
}
