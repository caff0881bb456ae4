// Rules of the reports page that need no screen: which session is chosen, how a choice reads,
import { makeModel } from "../../views/vehicleRecord";
// and how a report becomes a written and recorded file.
import { core } from "../../frame/commands";
import { toCsv } from "../../frame/csv";
import { saveFileWithDialog, type FileKind } from "../../frame/files";
import { formatDateTime } from "../../format/format";
import { fixedT, type Lang } from "../../i18n";
import { isSet, type SessionDetail } from "./records";
import type { SessionRow } from "../../frame/types";
import { reportCsvRows, reportFileName, reportJson, type ReportFormat, type ReportModel } from "./reportModel";

export const REPORT_FORMATS: readonly ReportFormat[] = ["pdf", "csv", "json"];

/** The session asked for (page parameter), else the newest listed one, else none. */
export function initialSessionId(param: number | string | undefined, rows: readonly SessionRow[] | null): number | null {
  if (param !== undefined && param !== "" && Number.isFinite(Number(param))) return Number(param);
  return rows && rows.length > 0 ? rows[0].id : null;
}

/** What a session choice is read from: a listed row, or a session and its vehicle from the detail. */
export type SessionChoiceRow = Pick<SessionRow, "id" | "started_at" | "vin" | "interface_name" | "is_demo" | "make" | "model">;

/** "#12 · <start> · <make model | VIN | interface>", with " · DEMO" for a DEMO session. */
export function sessionChoiceLabel(row: SessionChoiceRow, lang: Lang): string {
  const what = makeModel(row) || row.vin || row.interface_name;
  return `#${row.id} · ${formatDateTime(row.started_at, lang)} · ${what}${isSet(row.is_demo) ? " · DEMO" : ""}`;
}

export interface SessionChoice {
  id: number;
  label: string;
}

/**
 * The selector's choices: every listed session, newest first, and the chosen one when the list
 * (the newest 200) does not hold it, placed by its start time and labelled from its detail once
 * that has arrived ("#id" until then).
 */
export function sessionChoices(
  rows: readonly SessionRow[],
  chosen: number | null,
  detail: SessionDetail | null,
  lang: Lang,
): SessionChoice[] {
  const choices = rows.map((row) => ({ id: row.id, label: sessionChoiceLabel(row, lang), started: row.started_at }));
  if (chosen !== null && !rows.some((row) => row.id === chosen)) {
    const own = detail !== null && detail.session.id === chosen ? detail : null;
    const extra = own
      ? { ...own.session, make: own.vehicle?.make ?? null, model: own.vehicle?.model ?? null }
      : null;
    const item = {
      id: chosen,
      label: extra ? sessionChoiceLabel(extra, lang) : `#${chosen}`,
      started: extra ? extra.started_at : -Infinity,
    };
    const at = choices.findIndex((c) => c.started < item.started);
    choices.splice(at < 0 ? choices.length : at, 0, item);
  }
  return choices.map(({ id, label }) => ({ id, label }));
}

export interface ReportFile {
  contents: string;
  kind: FileKind;
}

/**
 * The file of one format, drawn from the model (and, for JSON, the detail as received). The PDF
 * writer and its font are loaded on the first PDF, not with the page.
 */
export async function reportFile(format: ReportFormat, detail: SessionDetail, model: ReportModel): Promise<ReportFile> {
  switch (format) {
    case "pdf": {
      const { renderReportPdf } = await import("./reportPdf");
      return {
        contents: renderReportPdf(model, fixedT(model.lang)("report.demo_watermark")),
        kind: { ext: "pdf", label: "PDF", base64: true },
      };
    }
    case "csv":
      return { contents: toCsv(reportCsvRows(model)), kind: { ext: "csv", label: "CSV" } };
    case "json":
      return { contents: reportJson(detail, model), kind: { ext: "json", label: "JSON" } };
  }
}

export interface SaveReportDeps {
  save: typeof saveFileWithDialog;
  record: typeof core.report_record;
}

/**
 * Asks for a path, writes the file and records it. Returns the path, or null when the user
 * cancelled. A failed write is thrown before anything is recorded, and a failed record is thrown
 * too, so the page never reports a file as recorded that is not.
 */
export async function saveReport(
  format: ReportFormat,
  sessionId: number,
  detail: SessionDetail,
  model: ReportModel,
  deps: SaveReportDeps = { save: saveFileWithDialog, record: core.report_record },
): Promise<string | null> {
  const file = await reportFile(format, detail, model);
  const path = await deps.save(reportFileName(sessionId, model.lang, format), file.contents, file.kind);
  if (path === null) return null;
  await deps.record({ sessionId, language: model.lang, format, filePath: path });
  return path;
}
