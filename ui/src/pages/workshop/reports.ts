// Rules of the reports page that need no screen: which session is chosen, how a choice reads,
// and how a report becomes a written and recorded file.
import { makeModel } from "../../views/vehicleRecord";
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

/** How many sessions the selector lists at first, and how many more each "load older" adds. */
export const SESSION_PAGE = 200;

/**
 * "#12 · DEMO · <start> · <make model | VIN | interface>": the DEMO mark right after the number,
 * so a long vehicle name cut at the selector's edge never hides it.
 */
export function sessionChoiceLabel(row: SessionChoiceRow, lang: Lang): string {
  const what = makeModel(row) || row.vin || row.interface_name;
  return `#${row.id}${isSet(row.is_demo) ? " · DEMO" : ""} · ${formatDateTime(row.started_at, lang)} · ${what}`;
}

export interface SessionChoice {
  id: number;
  label: string;
}

/** A session's choice as its detail gives it: the session and its vehicle's make and model. */
export function choiceRowOf(detail: SessionDetail): SessionChoiceRow {
  return { ...detail.session, make: detail.vehicle?.make ?? null, model: detail.vehicle?.model ?? null };
}

/** The sessions chosen so far, with one more (newest detail wins), so none leaves the selector. */
export function rememberChoice(seen: readonly SessionChoiceRow[], row: SessionChoiceRow): SessionChoiceRow[] {
  return [...seen.filter((r) => r.id !== row.id), row];
}

/** Whether the host may hold sessions older than those listed: it gave as many as were asked for. */
export const mayHaveOlder = (rows: readonly SessionRow[] | null, limit: number): boolean => rows !== null && rows.length >= limit;

/**
 * The selector's choices, newest first: every listed session, every session chosen before that
 * the list (the newest sessions only) does not hold, placed by its start time, and the chosen one
 * by its number ("#id") until its detail arrives.
 */
export function sessionChoices(
  rows: readonly SessionRow[],
  seen: readonly SessionChoiceRow[],
  chosen: number | null,
  lang: Lang,
): SessionChoice[] {
  const choices = rows.map((row) => ({ id: row.id, label: sessionChoiceLabel(row, lang), started: row.started_at }));
  const listed = new Set(rows.map((row) => row.id));
  const extra = seen
    .filter((row) => !listed.has(row.id))
    .map((row) => ({ id: row.id, label: sessionChoiceLabel(row, lang), started: row.started_at }));
  if (chosen !== null && !listed.has(chosen) && !extra.some((item) => item.id === chosen)) {
    extra.push({ id: chosen, label: `#${chosen}`, started: -Infinity });
  }
  for (const item of extra) {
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
  /** Told once the file is made, just before the path is asked for (or when making it failed). */
  ready?: () => void;
}

/**
 * Makes the file, asks for a path, writes the file and records it. Returns the path, or null
 * when the user cancelled. A failed write is thrown before anything is recorded, and a failed
 * record is thrown too, so the page never reports a file as recorded that is not.
 */
export async function saveReport(
  format: ReportFormat,
  sessionId: number,
  detail: SessionDetail,
  model: ReportModel,
  deps: SaveReportDeps = { save: saveFileWithDialog, record: core.report_record },
): Promise<string | null> {
  let file: ReportFile;
  try {
    file = await reportFile(format, detail, model);
  } finally {
    deps.ready?.();
  }
  const path = await deps.save(reportFileName(sessionId, model.lang, format), file.contents, file.kind);
  if (path === null) return null;
  await deps.record({ sessionId, language: model.lang, format, filePath: path });
  return path;
}
