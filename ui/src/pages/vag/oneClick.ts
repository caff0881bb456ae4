// The rules of the one-click page: the catalogue entries as the host lists them, the category
// filter, the language rule of the texts and which buttons may be pressed.
import type { Lang } from "../../i18n";

export const PROCEDURE_CATEGORIES = [
  "lighting",
  "comfort",
  "central_locking",
  "indicators",
  "instruments",
  "wipers",
  "mirrors",
  "interior_lighting",
  "infotainment",
  "parking",
  "driver_assistance",
  "measurement",
  "service",
] as const;

export type ProcedureState = "enabled" | "disabled" | "other";

/** A text per language code, as the catalogue keeps names, descriptions and side effects. */
export type LocalText = Record<string, string>;

export interface Procedure {
  id: string;
  category: string;
  ecu: { address: string; part_numbers: string[]; software_versions: string[]; coding_length: number };
  changes: unknown[];
  source: string;
  name: LocalText;
  description: LocalText;
  side_effects: LocalText;
  verified: boolean;
  demo_only: boolean;
  risk: string;
}

export interface ProcedureEntry {
  procedure: Procedure;
  compatibility: { executable: boolean; reasons: string[]; current_state: ProcedureState | null };
}

/** The entries of one category, or all of them for the empty filter; the host's order stays. */
export function filterByCategory(entries: readonly ProcedureEntry[], category: string): ProcedureEntry[] {
  return category === "" ? [...entries] : entries.filter((e) => e.procedure.category === category);
}

/** The text in the interface language, else the English one, else empty. */
export function localText(text: LocalText | null | undefined, lang: Lang): string {
  if (!text) return "";
  const own = text[lang];
  if (typeof own === "string" && own !== "") return own;
  return typeof text.en === "string" ? text.en : "";
}

/**
 * Which of the two buttons may be pressed. Nothing runs without the host's verdict; otherwise a
 * button is offered unless the unit already holds what it would write.
 */
export function applyButtons(entry: ProcedureEntry): { enable: boolean; restore: boolean } {
  const { executable, current_state: state } = entry.compatibility;
  return { enable: executable && state !== "enabled", restore: executable && state !== "disabled" };
}

/** The key of the current-state text; an unread state is "unknown". */
export function stateKey(state: ProcedureState | null): string {
  return `one_click.state.${state ?? "unknown"}`;
}

/** "Required ECU": the address and the unit's name, or the address again when the unit has no name. */
export function requiredEcuText(address: string, name: string | null): string {
  return `${address} — ${name ?? address}`;
}

/** The software versions a procedure accepts, or null when it accepts any listed one. */
export function softwareText(versions: readonly string[]): string | null {
  return versions.length === 0 ? null : versions.join(", ");
}
