import { hasText, t } from "../i18n";
import type { CommandError } from "./commandError";

/**
 * The sentence for a command error in the current language: the code's own text (dotted codes
 * are nested keys; a key that names a group counts as missing), else the negative-response
 * text for "nrc_" codes, else the generic text with the message.
 */
export function errorText(error: CommandError | null | undefined): string {
  if (!error) return "";
  // A host object passes toCommandError on member presence alone; read its members as text.
  const code = String(error.code);
  const message = String(error.message);
  if (code !== "" && hasText(`errors.${code}`)) return t(`errors.${code}`);
  if (code.startsWith("nrc_")) return t("errors.nrc", { code: code.slice(4).toUpperCase(), name: message });
  return t("errors.generic", { message });
}
