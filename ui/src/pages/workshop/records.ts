// A stored session's records as the workshop pages read them (session_detail, reports_list); the
// session and audit-trail rows other pages read too live with the host's records in frame/types.
// Row objects carry one member per table column.
import type { SettingsMap } from "../../frame/settings";
import type { EcuIdentity, SessionRecord, Vehicle } from "../../frame/types";

export interface CustomerRecord {
  id: number;
  name: string;
  phone: string;
  email: string;
  notes: string;
  created_at: number;
}

export interface DtcRecord {
  id: number;
  source: string;
  ecu: string;
  code: string;
  raw: string;
  status: string;
  created_at: number;
}

export interface CodingChangeRecord {
  id: number;
  address: string;
  before: string;
  after: string;
  status: string;
  detail: string;
  procedure_id: string | null;
  created_at: number;
}

export interface AdaptationChangeRecord {
  id: number;
  address: string;
  channel: string;
  before: string;
  after: string;
  status: string;
  created_at: number;
}

export interface ServiceOperationRecord {
  id: number;
  procedure_id: string;
  status: string;
  detail: string;
  created_at: number;
}

export interface RecordingSummary {
  id: number;
  name: string;
  started_at: number;
  ended_at: number;
}

/** Everything recorded for one session (session_detail). */
export interface SessionDetail {
  session: SessionRecord;
  vehicle: Vehicle | null;
  customer: CustomerRecord | null;
  modules: EcuIdentity[];
  dtcs: DtcRecord[];
  coding_changes: CodingChangeRecord[];
  adaptation_changes: AdaptationChangeRecord[];
  service_operations: ServiceOperationRecord[];
  recordings: RecordingSummary[];
  settings: SettingsMap;
}

/** One recorded report file (reports_list). */
export interface ReportRow {
  id: number;
  session_id: number | null;
  language: string;
  format: string;
  file_path: string;
  created_at: number;
}

/** SQLite keeps flags as 0 or 1; the JSON of a typed record as false or true. */
export const isSet = (flag: number | boolean | null | undefined): boolean => flag === true || flag === 1;

