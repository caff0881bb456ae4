// The host's commands as the pages call them: one entry per command, naming its arguments (as the
// host decodes them) and its result (as the host answers). Pages reach the core only through
// `core`, so a command's name is written here and nowhere else.
import { invokeRaw, type InvokeArgs } from "./bridge";
import { toCommandError } from "./commandError";
import type { DialogFilter } from "./files";
import type { SettingsMap } from "./settings";
import type {
  AppInfo,
  ConnectionInfo,
  EcuIdentity,
  LogRow,
  ModuleEntry,
  MonitorTestsResult,
  ObdDtcsResult,
  ProfileRow,
  ReadCodingResult,
  ReadPidsResult,
  RecordingRow,
  ScanResult,
  SessionRow,
  SupportedPid,
  UdsDtc,
  Vehicle,
} from "./types";
import type { DidRead } from "../views/dataIdentifier";
import type { WriteReport } from "../views/writeReport";
import type { PortEntry } from "../pages/diagnostics/connection";
import type { VehicleInfo } from "../pages/diagnostics/identification";
import type { ServiceEntry, ServiceRunResult } from "../pages/service/service";
import type { BackupRow } from "../pages/vag/codingBackups";
import type { ProcedureEntry } from "../pages/vag/oneClick";
import type { Customer } from "../pages/workshop/garage";
import type { ReportRow, SessionDetail } from "../pages/workshop/records";

/**
 * Calls a command by its name; a rejection is thrown as a normalised command error. Pages use
 * `core` instead, which knows each command's arguments and result.
 */
export async function callCommand<R = unknown>(name: string, args: InvokeArgs = {}): Promise<R> {
  try {
    return await invokeRaw<R>(name, args);
  } catch (e) {
    throw toCommandError(e);
  }
}

/** A command's arguments and result, as types only. */
interface Command<A, R> {
  readonly args?: A;
  readonly result?: R;
}

function command<A extends InvokeArgs | void, R>(): Command<A, R> {
  return {};
}

/** A row id: what a save answers with. */
type RowId = number;
/** A command that answers with nothing (JSON null) once done. */
type Done = null;

type Address = { address: string };
type Id = { id: number };
type Path = { path: string };

const commands = {
  // Adapters and the connection.
  adapter_list_ports: command<void, PortEntry[]>(),
  adapter_connect: command<
    { kind: string; port?: string | null; baud?: number | null; vehicleId?: number | null; timeoutMs?: number | null },
    ConnectionInfo
  >(),
  adapter_disconnect: command<void, Done>(),
  adapter_status: command<void, ConnectionInfo | null>(),
  adapter_voltage: command<void, number | null>(),
  adapter_profiles_list: command<void, ProfileRow[]>(),
  adapter_profile_save: command<{ name: string; kind: string; port: string; baud: number }, RowId>(),
  adapter_profile_delete: command<Id, Done>(),

  // OBD services.
  obd_supported_pids: command<void, SupportedPid[]>(),
  obd_read_pids: command<{ pids: number[] }, ReadPidsResult>(),
  obd_read_dtcs: command<void, ObdDtcsResult>(),
  /** Answers with the headers of the units that confirmed the clear. */
  obd_clear_dtcs: command<{ confirmed: boolean }, string[]>(),
  obd_vehicle_info: command<void, VehicleInfo>(),
  obd_monitor_tests: command<void, MonitorTestsResult>(),

  // Control units.
  vag_modules: command<void, ModuleEntry[]>(),
  vag_scan: command<void, ScanResult>(),
  vag_identify: command<Address, EcuIdentity>(),
  vag_read_dtcs: command<Address, UdsDtc[]>(),
  vag_clear_dtcs: command<Address & { confirmed: boolean }, Done>(),
  vag_read_did: command<Address & { did: string }, DidRead>(),
  vag_read_coding: command<Address, ReadCodingResult>(),
  vag_write_coding: command<Address & { original: string; proposed: string; confirmed: boolean }, WriteReport>(),
  procedures_list: command<void, ProcedureEntry[]>(),
  procedure_apply: command<{ id: string; enable: boolean; confirmed: boolean }, WriteReport>(),
  service_list: command<{ kind?: string | null }, ServiceEntry[]>(),
  service_run: command<{ id: string; confirmed: boolean; preconditionsConfirmed: string[] }, ServiceRunResult>(),

  // Coding backups and recordings.
  backups_list: command<void, BackupRow[]>(),
  backup_save_profile: command<Address & { coding: string; name: string; partNumber: string; isDemo: boolean }, RowId>(),
  backup_delete: command<Id, Done>(),
  recordings_list: command<void, RecordingRow[]>(),
  recording_get: command<Id, RecordingRow & { data: unknown }>(),
  recording_save: command<
    { sessionId: number | null; name: string; startedAt: number; endedAt: number; data: string },
    RowId
  >(),

  // Workshop records.
  settings_get: command<void, SettingsMap | null>(),
  settings_set: command<{ key: string; value: string }, Done>(),
  customers_list: command<void, Customer[]>(),
  customer_save: command<{ customer: Customer }, RowId>(),
  customer_delete: command<Id, Done>(),
  vehicles_list: command<void, Vehicle[]>(),
  vehicle_save: command<{ vehicle: Vehicle }, RowId>(),
  vehicle_delete: command<Id, Done>(),
  sessions_list: command<{ limit?: number | null }, SessionRow[]>(),
  session_detail: command<Id, SessionDetail>(),
  session_update_notes: command<Id & { notes: string }, Done>(),
  logs_list: command<{ sessionId?: number | null; limit?: number | null }, LogRow[]>(),
  reports_list: command<void, ReportRow[]>(),
  report_record: command<{ sessionId: number | null; language: string; format: string; filePath: string }, RowId>(),

  // Files and the database as a whole.
  export_write_file: command<Path & { contents: string; base64: boolean }, Done>(),
  import_read_file: command<Path, string>(),
  path_exists: command<Path, boolean>(),
  data_export: command<Path, Done>(),
  db_backup: command<Path, Done>(),
  db_restore: command<Path, Done>(),
  app_info: command<void, AppInfo>(),

  // The desktop window's own file dialogs: the chosen path, or null when cancelled.
  dialog_save: command<{ defaultPath: string; filters: DialogFilter[] }, string | null>(),
  dialog_open: command<{ filters: DialogFilter[] }, string | null>(),
};

type Commands = typeof commands;
export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Exclude<Commands[N]["args"], undefined>;
export type ResultOf<N extends CommandName> = Exclude<Commands[N]["result"], undefined>;

/** The typed caller of one command: no parameter for a command without arguments. */
export type Caller<N extends CommandName> = [ArgsOf<N>] extends [void]
  ? () => Promise<ResultOf<N>>
  : (args: ArgsOf<N>) => Promise<ResultOf<N>>;

/** Every command of the host, as a typed function. */
export const core = Object.fromEntries(
  Object.keys(commands).map((name) => [name, (args?: InvokeArgs) => callCommand(name, args)]),
) as unknown as { readonly [N in CommandName]: Caller<N> };
