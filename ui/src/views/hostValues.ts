// Values the host reports in its own English words that pages show as they are: the DEMO
// adapter's firmware and protocol, and the source of the DEMO procedures. A page shows them in
// the interface language; the database, files and reports keep the host's value.
import { t as currentT } from "../i18n";

const SIMULATED = "simulated";
/** The mark the DEMO adapter puts after its protocol ("… — simulated", em dash). */
const SIMULATED_MARK = ` \u2014 ${SIMULATED}`;

/** Whole values the host gives in English, with the key of their text. */
const KNOWN_VALUES: Readonly<Record<string, string>> = {
  [SIMULATED]: "connection.simulated",
  "Synthetic KARVELO demo definition (simulator only)": "one_click.source_demo",
};

/**
 * The text a page shows for a value as the host reported it: a known value in the interface
 * language, a protocol marked as simulated with the mark translated, anything else unchanged.
 */
export function hostValueText(value: string, t: (key: string) => string = currentT): string {
  if (Object.prototype.hasOwnProperty.call(KNOWN_VALUES, value)) return t(KNOWN_VALUES[value]);
  if (value.endsWith(SIMULATED_MARK)) return `${value.slice(0, -SIMULATED_MARK.length)} \u2014 ${t(KNOWN_VALUES[SIMULATED])}`;
  return value;
}

/** hostValueText of a value the host may leave out; an absent value stays absent. */
export function hostValueOrNull(value: string | null | undefined, t?: (key: string) => string): string | null {
  return value === null || value === undefined ? null : hostValueText(value, t);
}
