// The library page's offline reference tables and its trouble-code search.
import { DTC_TITLES, type DtcTitleRow } from "../../views/dtcTitles";

/**
 * The generic codes kept for a search text: the text in lower case (not trimmed, so a trailing
 * blank narrows the search) contained in the code or in either language's title. The table's
 * order stays.
 */
export function filterDtcTitles(query: string, rows: readonly DtcTitleRow[] = DTC_TITLES): DtcTitleRow[] {
  const q = query.toLowerCase();
  if (q === "") return [...rows];
  return rows.filter(
    (row) => row.code.toLowerCase().includes(q) || row.en.toLowerCase().includes(q) || row.sq.toLowerCase().includes(q),
  );
}

export interface LibraryPid {
  /** The PID byte as two upper-case hex digits. */
  pid: string;
  /** Key of the label (`pids.<key>`) and of the formula (`library.formulas.<key>`). */
  key: string;
}

export const LIBRARY_PIDS: readonly LibraryPid[] = [
  { pid: "04", key: "engine_load" },
  { pid: "05", key: "coolant_temp" },
  { pid: "06", key: "stft_b1" },
  { pid: "07", key: "ltft_b1" },
  { pid: "0B", key: "map" },
  { pid: "0C", key: "rpm" },
  { pid: "0D", key: "speed" },
  { pid: "0E", key: "timing_advance" },
  { pid: "0F", key: "iat" },
  { pid: "10", key: "maf" },
  { pid: "11", key: "throttle" },
  { pid: "1F", key: "run_time" },
  { pid: "2F", key: "fuel_level" },
  { pid: "33", key: "baro" },
  { pid: "42", key: "module_voltage" },
  { pid: "46", key: "ambient_temp" },
  { pid: "5C", key: "oil_temp" },
  { pid: "5E", key: "fuel_rate" },
];

export interface LibraryNrc {
  /** The response code as two upper-case hex digits; its meaning is `errors.nrc_<code lower-case>`. */
  code: string;
  name: string;
}

export const LIBRARY_NRCS: readonly LibraryNrc[] = [
  { code: "10", name: "generalReject" },
  { code: "11", name: "serviceNotSupported" },
  { code: "12", name: "subFunctionNotSupported" },
  { code: "13", name: "incorrectMessageLengthOrInvalidFormat" },
  { code: "21", name: "busyRepeatRequest" },
  { code: "22", name: "conditionsNotCorrect" },
  { code: "24", name: "requestSequenceError" },
  { code: "31", name: "requestOutOfRange" },
  { code: "33", name: "securityAccessDenied" },
  { code: "35", name: "invalidKey" },
  { code: "36", name: "exceedNumberOfAttempts" },
  { code: "37", name: "requiredTimeDelayNotExpired" },
  { code: "72", name: "generalProgrammingFailure" },
  { code: "78", name: "requestCorrectlyReceivedResponsePending" },
  { code: "7E", name: "subFunctionNotSupportedInActiveSession" },
  { code: "7F", name: "serviceNotSupportedInActiveSession" },
  { code: "92", name: "voltageTooHigh" },
  { code: "93", name: "voltageTooLow" },
];

/** The embedded datasets the library names; nothing is read from these paths. */
export const DATASET_PATHS: readonly string[] = [
  "data/dtc/generic-sae.json",
  "data/vag/modules.json",
  "data/procedures/catalogue.json",
  "data/service/catalogue.json",
];
