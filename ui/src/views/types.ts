// Records of the control-unit and trouble-code commands, as the pages read them.
import type { Partial } from "../frame/commandError";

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
  dtcs: Partial<UdsDtc[]> | null;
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
  confirmed: Partial<ObdDtc[]>;
  pending: Partial<ObdDtc[]>;
  permanent: Partial<ObdDtc[]>;
  freeze_frame: Partial<FreezeFrame>;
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
