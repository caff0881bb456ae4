// A diagnostic session as a report: the model that the preview, the PDF, the CSV and the JSON
import { makeModel } from "../../views/vehicleRecord";
// file are all drawn from, so the four always say the same thing. The model is built in the
// report's language, which is independent of the interface language.
import type { CsvCell } from "../../frame/csv";
import { readWorkshop, type Workshop } from "../../frame/settings";
import { localDateTime, MISSING, orDash } from "../../format/format";
import { hasText, type Lang } from "../../i18n";
import { lookupDtcTitle } from "../../views/dtcTitles";
import { isSet, type SessionDetail } from "./records";

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export interface KvPair {
  label: string;
  value: string;
}

export interface ReportTable {
  head: string[];
  rows: string[][];
  /** Columns of long codes without blanks (codings, raw values), which wrap anywhere. */
  codeColumns?: number[];
}

export type ReportSection =
  | { title: string; kv: KvPair[] }
  | { title: string; table: ReportTable }
  | { title: string; text: string };

export interface ReportModel {
  lang: Lang;
  isDemo: boolean;
  title: string;
  workshop: Workshop;
  generated: string;
  sections: ReportSection[];
}

export type ReportFormat = "pdf" | "csv" | "json";

export const REPORT_FORMAT_ID = "karvelo.report.v1";

/** A time of the report: the locale's own date and time text, or "—" when it is no number. */
export function reportTime(ms: unknown, lang: Lang): string {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return MISSING;
  return localDateTime(ms, lang, "full");
}

/** The text of a status key in the report language, or the status itself when it has none. */
function statusText(t: Translate, lang: Lang, key: string, status: string | null | undefined): string {
  return status && hasText(key, lang) ? t(key) : orDash(status);
}

export function buildReportModel(detail: SessionDetail, t: Translate, lang: Lang, now: number = Date.now()): ReportModel {
  const { session, vehicle, customer } = detail;
  const modules = detail.modules ?? [];
  const responding = modules.filter((m) => m.responded);
  const silent = modules.filter((m) => !m.responded);
  const moduleName = (key: string) => t(`modules.${key}`, { defaultValue: key });
  const sections: ReportSection[] = [];

  sections.push({
    title: t("report.vehicle_customer"),
    kv: [
      { label: t("report.customer"), value: orDash(customer?.name) },
      { label: t("vehicle.make_model"), value: orDash(makeModel(vehicle ?? {})) },
      { label: "VIN", value: orDash(vehicle?.vin || session.vin) },
      { label: t("vehicle.engine_code"), value: orDash(vehicle?.engine_code) },
      {
        label: t("vehicle.mileage"),
        value: typeof vehicle?.mileage === "number" ? `${vehicle.mileage} km` : MISSING,
      },
      { label: t("vehicle.registration"), value: orDash(vehicle?.registration) },
    ],
  });

  const ended = session.ended_at;
  sections.push({
    title: t("report.session"),
    kv: [
      { label: t("history.started"), value: reportTime(session.started_at, lang) },
      {
        label: t("report.duration"),
        value:
          typeof ended === "number"
            ? `${Math.round((ended - session.started_at) / 1000)} s`
            : t("report.open_session"),
      },
      { label: t("connection.interface"), value: orDash(session.interface_name) },
      { label: t("connection.protocol"), value: orDash(session.protocol) },
      { label: t("report.modules_scanned"), value: String(modules.length) },
      { label: t("report.modules_responded"), value: String(responding.length) },
    ],
  });

  if (modules.length > 0) {
    sections.push({
      title: t("report.modules"),
      table: {
        head: [t("ecu.address"), t("ecu.module"), t("ecu.part_number"), t("ecu.software"), t("scan.status")],
        rows: modules.map((m) => [
          orDash(m.address),
          moduleName(m.key),
          orDash(m.part_number),
          orDash(m.software_version),
          m.responded ? t("scan.ok") : t("scan.not_responding"),
        ]),
      },
    });
  }

  if (silent.length > 0) {
    sections.push({
      title: t("report.not_responding"),
      text: silent.map((m) => `${m.address} ${moduleName(m.key)}`).join(", "),
    });
  }

  const dtcs = detail.dtcs ?? [];
  if (dtcs.length > 0) {
    sections.push({
      title: t("report.fault_codes"),
      table: {
        head: [t("dtc.code"), "ECU", t("dtc.status_label"), t("dtc.description")],
        rows: dtcs.map((d) => {
          const title = lookupDtcTitle(d.code ?? "", lang);
          return [orDash(d.code), orDash(d.ecu), orDash(d.status), title.found ? title.title : t("dtc.no_definition")];
        }),
      },
    });
  } else {
    sections.push({ title: t("report.fault_codes"), text: t("dtc.none") });
  }

  const coding = detail.coding_changes ?? [];
  if (coding.length > 0) {
    sections.push({
      title: t("report.coding_changes"),
      table: {
        head: [t("ecu.address"), t("long_coding.before"), t("long_coding.after"), t("report.result")],
        rows: coding.map((c) => [
          orDash(c.address),
          orDash(c.before),
          orDash(c.after),
          statusText(t, lang, `write_status.${c.status}`, c.status),
        ]),
        codeColumns: [1, 2],
      },
    });
  }

  const adaptations = detail.adaptation_changes ?? [];
  if (adaptations.length > 0) {
    sections.push({
      title: t("report.adaptation_changes"),
      table: {
        head: [t("ecu.address"), t("adaptations.did"), t("long_coding.before"), t("long_coding.after"), t("report.result")],
        rows: adaptations.map((a) => [orDash(a.address), orDash(a.channel), orDash(a.before), orDash(a.after), orDash(a.status)]),
        codeColumns: [2, 3],
      },
    });
  }

  const operations = detail.service_operations ?? [];
  if (operations.length > 0) {
    sections.push({
      title: t("report.operations"),
      table: {
        head: [t("report.time"), t("report.operation"), t("report.result")],
        rows: operations.map((o) => [
          reportTime(o.created_at, lang),
          orDash(o.procedure_id),
          statusText(t, lang, `service.ladder.${o.status}`, o.status),
        ]),
      },
    });
  }

  sections.push({ title: t("report.notes"), text: orDash(session.notes) });

  return {
    lang,
    isDemo: isSet(session.is_demo),
    title: t("report.title"),
    workshop: readWorkshop(detail.settings ?? {}),
    generated: reportTime(now, lang),
    sections,
  };
}

/** The rows of the report CSV: title, workshop, then each section followed by an empty row. */
export function reportCsvRows(model: ReportModel): CsvCell[][] {
  const rows: CsvCell[][] = [[model.title], [model.workshop.name], []];
  for (const section of model.sections) {
    rows.push([section.title]);
    if ("kv" in section) for (const pair of section.kv) rows.push([pair.label, pair.value]);
    else if ("table" in section) rows.push(section.table.head, ...section.table.rows);
    else rows.push([section.text]);
    rows.push([]);
  }
  return rows;
}

/** The report JSON file: the model's language, demo mark and time around the detail as received. */
export function reportJson(detail: SessionDetail, model: ReportModel): string {
  return JSON.stringify(
    {
      format: REPORT_FORMAT_ID,
      language: model.lang,
      is_demo: model.isDemo,
      generated: model.generated,
      data: detail,
    },
    null,
    2,
  );
}

export function reportFileName(sessionId: number, lang: Lang, format: ReportFormat): string {
  return `karvelo-report-${sessionId}-${lang}.${format}`;
}

/** Only an image data URL is drawn as the workshop logo. */
export const isImageLogo = (logo: string): boolean => logo.startsWith("data:image/");
