// The records the host's commands return and take, in their JSON forms; the command map in
// commands.ts names which command answers with which.
import type { CommandError, PartResult } from "./commandError";

export interface Capabilities {
  obd2: boolean;
  uds_read: boolean;
  uds_write_single_frame: boolean;
  uds_write_multi_frame: boolean;
  kwp2000: boolean;
  battery_voltage: boolean;
}

export type CapabilityName = keyof Capabilities;

export interface AdapterInfo {
  kind: string;
  name: string;
  firmware: string | null;
  protocol: string | null;
  is_can: boolean;
  is_demo: boolean;
  capabilities: Capabilities;
  limitations: string[];
}

export interface ConnectionInfo {
  info: AdapterInfo;
  session_id: number;
}

export interface Vehicle {
  id: number | null;
  customer_id: number | null;
  vin: string;
  make: string;
  model: string;
  generation: string;
  model_year: string;
  engine_code: string;
  engine_type: string;
  fuel_type: string;
  transmission: string;
  mileage: number | null;
  registration: string;
  notes: string;
  sources: Record<string, string>;
  is_demo: boolean;
}

/** A new vehicle record before anything is known about it. */
export function blankVehicle(): Vehicle {
  return {
    id: null,
    customer_id: null,
    vin: "",
    make: "",
    model: "",
    generation: "",
    model_year: "",
    engine_code: "",
    engine_type: "",
    fuel_type: "",
    transmission: "",
    mileage: null,
    registration: "",
    notes: "",
    sources: {},
    is_demo: false,
  };
}

// Control units and trouble codes.

/** One unit of the control-unit catalogue (vag_modules). */
export interface ModuleEntry {
  address: string;
  key: string;
  request_id: number;
  response_id: number;
}

/** The identification of one control unit (vag_identify, and each unit of a scan). */
export interface EcuIdentity {
  address: string;
  key: string;
  responded: boolean;
  part_number: string | null;
  software_version: string | null;
  hardware_number: string | null;
  system_name: string | null;
  serial: string | null;
  coding: string | null;
  protocol: string;
  error: string | null;
}

/** One trouble code of a control unit's fault memory. */
export interface UdsDtc {
  code: number;
  display: string;
  status: number;
}

export interface ScanModule {
  ident: EcuIdentity;
  /** Null for a unit that did not respond. */
  dtcs: PartResult<UdsDtc[]> | null;
}

export interface ScanResult {
  modules: ScanModule[];
  duration_ms: number;
  is_demo: boolean;
}

export type ObdDtcKind = "confirmed" | "pending" | "permanent";

export interface ObdDtc {
  code: string;
  raw: string;
  kind: ObdDtcKind;
  /** Header of the answering control unit, e.g. "7E8". */
  ecu: string;
}

/** A decoded PID value, by its `type`. A number that is not finite arrives as null. */
export type PidValue =
  | { type: "number"; value: number | null; unit: string }
  | { type: "enum"; key: string; raw: number }
  | { type: "monitor_status"; mil_on: boolean; dtc_count: number };

export interface PidReading {
  ecu: string;
  pid: number;
  key: string;
  value: PidValue;
  raw: string;
  timestamp_ms: number;
}

export interface FreezeFrame {
  dtc: string | null;
  values: PidReading[];
}

export interface ObdDtcsResult {
  confirmed: PartResult<ObdDtc[]>;
  pending: PartResult<ObdDtc[]>;
  permanent: PartResult<ObdDtc[]>;
  freeze_frame: PartResult<FreezeFrame>;
  is_demo: boolean;
}

export interface MonitorTest {
  mid: number;
  tid: number;
  uasid: number;
  value: number;
  min: number;
  max: number;
  passed: boolean;
}

export interface MonitorTestsResult {
  tests: MonitorTest[];
  is_demo: boolean;
}

/** The result of vag_read_coding. */
export interface ReadCodingResult {
  coding: string;
  backup_id: number;
  ident: EcuIdentity | null;
  is_demo: boolean;
  can_write_single: boolean;
  can_write_multi: boolean;
}

// Live data.

/** One entry of obd_supported_pids, in the host's order. */
export interface SupportedPid {
  pid: number;
  key: string;
  unit: string;
  name_en: string;
  min: number;
  max: number;
  decodable: boolean;
}

export interface ReadPidsResult {
  readings: PidReading[];
  errors: { pid: number; error: CommandError }[];
  is_demo: boolean;
}

/** One saved adapter profile (adapter_profiles_list). */
export interface ProfileRow {
  id: number;
  name: string;
  kind: string;
  port: string;
  baud: number;
}

/** What app_info tells about the running program. */
export interface AppInfo {
  version: string;
  db_path: string;
  os: string;
  arch: string;
}

/** One saved live-data recording, without its data (recordings_list). */
export interface RecordingRow {
  id: number;
  session_id: number | null;
  name: string;
  started_at: number;
  ended_at: number;
}

export interface SessionRecord {
  id: number;
  vehicle_id: number | null;
  started_at: number;
  ended_at: number | null;
  interface_kind: string;
  interface_name: string;
  protocol: string;
  vin: string;
  is_demo: number | boolean;
  notes: string | null;
}

/** A row of sessions_list: the session with its vehicle's names and two counts. */
export interface SessionRow extends SessionRecord {
  make: string | null;
  model: string | null;
  registration: string | null;
  dtc_count: number;
  coding_count: number;
}

export type LogLevel = "info" | "warn" | "error" | "proto";

/** One audit-trail row (logs_list). */
export interface LogRow {
  id: number;
  session_id: number | null;
  level: LogLevel | string;
  message: string;
  created_at: number;
}
