import { hasText, t } from "../i18n";
import type { CommandError } from "./commandError";

/**
 * The sentence for a command error in the current language: the code's own text (dotted codes
 * are nested keys; a key that names a group counts as missing), else the negative-response
 * text for "nrc_" codes, else the generic text with the message.
 */
export function errorText(error: CommandError | null | undefined): string {
  if (!error) return "";
  const key = `errors.${error.code}`;
  if (error.code !== "" && hasText(key)) return t(key);
  if (error.code.startsWith("nrc_")) {
    return t("errors.nrc", { code: error.code.slice(4).toUpperCase(), name: error.message });
  }
  return t("errors.generic", { message: error.message });
}
