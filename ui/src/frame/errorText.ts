import { hasText, t } from "../i18n";
import type { CommandError } from "./commandError";

// The host's own words for a refused argument, as its JSON reader puts them.
const ARGUMENT_REFUSAL = /^invalid args `[^`]*` for command `[^`]*`: (?:invalid (?:type|value): .*, expected (.+)|.*missing .*)$/s;
const NUMBER_EXPECTED = /^(?:[iu](?:8|16|32|64)|.*\b(?:integer|number)\b.*)$/;
// The system's errors of a file operation, by number ("... (os error 2)").
const FILE_ERRORS: Record<number, string> = {
  1: "file_denied",
  2: "file_missing",
  13: "file_denied",
  20: "not_folder",
  21: "is_folder",
  28: "disk_full",
  30: "read_only",
  36: "path_too_long",
};

/**
 * The refusal text (a key of the group `refusals`) that says what to change, for the failures
 * whose host message is the only thing that tells them apart: a refused argument, which comes as
 * "internal_error" in the host's English, and a file error, whose message is the system's.
 */
function refusalKey(code: string, message: string): string | null {
  if (code === "internal_error") {
    const refused = ARGUMENT_REFUSAL.exec(message);
    if (!refused) return null;
    return refused[1] !== undefined && NUMBER_EXPECTED.test(refused[1].trim()) ? "argument_number" : "argument_value";
  }
  if (code === "io_error") {
    if (message === "stream did not contain valid UTF-8") return "not_utf8";
    if (message === "not a regular file") return "not_regular";
    const errno = /\(os error (\d+)\)$/.exec(message);
    return errno ? FILE_ERRORS[Number(errno[1])] ?? null : null;
  }
  return null;
}

/**
 * The sentence for a command error in the current language: a refusal that says what to change
 * where the host's message tells it, else the code's own text (dotted codes are nested keys; a
 * key that names a group counts as missing), else the negative-response text for "nrc_" codes,
 * else the generic text with the message.
 */
export function errorText(error: CommandError | null | undefined): string {
  if (!error) return "";
  // A host object passes toCommandError on member presence alone; read its members as text.
  const code = String(error.code);
  const message = String(error.message);
  const refusal = refusalKey(code, message);
  if (refusal !== null) return t(`refusals.${refusal}`);
  if (code !== "" && hasText(`errors.${code}`)) return t(`errors.${code}`);
  if (code.startsWith("nrc_")) return t("errors.nrc", { code: code.slice(4).toUpperCase(), name: message });
  return t("errors.generic", { message });
}
