import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { FileText, Printer } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Card, EmptyState, Field, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { saveFileWithDialog } from "../../frame/files";
import { lastError } from "../../frame/work";
import { readReportLang } from "../../frame/settings";
import { useAppStore } from "../../frame/store";
import { useAction, useChoice, useLoadedAction } from "../../frame/useAction";
import { formatDateTime } from "../../format/format";
import { fixedT, LANG_LABELS, LANGS, type Lang } from "../../i18n";
import type { ReportRow } from "./records";
import { buildReportModel, type ReportFormat } from "./reportModel";
import { ReportPreview } from "./ReportPreview";
import {
  choiceRowOf,
  initialSessionId,
  mayHaveOlder,
  rememberChoice,
  REPORT_FORMATS,
  saveReport,
  SESSION_PAGE,
  sessionChoices,
  type SessionChoiceRow,
} from "./reports";
import "./workshop.css";

const FORMAT_LABELS: Record<ReportFormat, string> = { pdf: "PDF", csv: "CSV", json: "JSON" };

function RecordedReports({ reports, lang }: { reports: ReportRow[] | null; lang: Lang }) {
  const { t } = useTranslation();
  if (reports === null) return null;
  if (reports.length === 0) return <EmptyState title={t("reports.no_history")} />;
  return (
    <div data-testid="recorded-reports">
      {reports.map((r) => (
        <div className="report-row" key={r.id}>
          <span>{formatDateTime(r.created_at, lang)}</span>
          <span className="mono">#{r.session_id ?? "—"}</span>
          <Badge>{r.format}</Badge>
          <Badge>{r.language}</Badge>
          <span className="mono report-path">{r.file_path}</span>
        </div>
      ))}
    </div>
  );
}

export function ReportsPage() {
  const { t } = useTranslation();
  const settings = useAppStore((s) => s.settings);
  const param = useAppStore((s) => s.pageParams.session);
  const log = useAppStore((s) => s.log);
  const [lang, setLang] = useState<Lang>(() => readReportLang(settings));
  // The newest sessions first; older ones on request, as many more at a time.
  const [limit, setLimit] = useState(SESSION_PAGE);
  // Every session chosen so far, so one the list does not hold stays selectable.
  const [seen, setSeen] = useState<SessionChoiceRow[]>([]);
  // The format whose file is being made: from the click until the path is asked for.
  const [preparing, setPreparing] = useState<ReportFormat | null>(null);

  const sessions = useLoadedAction(() => core.sessions_list({ limit }), [limit]);
  const reports = useLoadedAction(() => core.reports_list());
  // A report is made only from the chosen session's own detail: one still on its way for an
  // earlier choice is dropped when it arrives.
  const detail = useChoice(async (id: number) => {
    const found = await core.session_detail({ id });
    setSeen((now) => rememberChoice(now, choiceRowOf(found)));
    return found;
  });
  const chosen = detail.chosen;

  // The session asked for by the history page, else the newest once the list is there.
  const chooseSession = detail.choose;
  useEffect(() => {
    if (chosen !== null) return;
    const first = initialSessionId(param, sessions.data);
    if (first !== null) void chooseSession(first);
  }, [chosen, param, sessions.data, chooseSession]);

  // A failed fetch keeps the previous detail on screen; the report actions wait for the chosen
  // session's own.
  const model = useMemo(
    () => (detail.data ? { detail: detail.data, model: buildReportModel(detail.data, fixedT(lang), lang) } : null),
    [detail.data, lang],
  );
  const ownModel = detail.detail !== null ? model : null;

  const save = useAction(async (format: ReportFormat) => {
    if (!ownModel) return null;
    // The PDF writer loads on the first PDF and takes a while: the work shows until the path is asked.
    setPreparing(format);
    const { beginBusy, endBusy } = useAppStore.getState();
    const busy = beginBusy("reports.preparing");
    // saveReport tells `ready` once, whether the file was made or making it failed.
    const path = await saveReport(format, ownModel.detail.session.id, ownModel.detail, ownModel.model, {
      save: saveFileWithDialog,
      record: core.report_record,
      ready: () => {
        endBusy(busy);
        setPreparing(null);
      },
    });
    if (path !== null) {
      log("ok", "events.exported", { path });
      void reports.run();
    }
    return path;
  });

  const choices = sessionChoices(sessions.data ?? [], seen, chosen, lang);
  const chosenLabel = choices.find((choice) => choice.id === chosen)?.label;
  return (
    <>
      <PageHeader title={t("nav.reports")} subtitle={t("reports.subtitle")} />
      <Card>
        <div className="reports-toolbar">
          <Field label={t("reports.session")}>
            <select
              value={chosen ?? ""}
              title={chosenLabel}
              onChange={(e) => e.target.value !== "" && void detail.choose(Number(e.target.value))}
            >
              {chosen === null && <option value="">—</option>}
              {choices.map((choice) => (
                <option key={choice.id} value={choice.id}>
                  {choice.label}
                </option>
              ))}
            </select>
          </Field>
          {mayHaveOlder(sessions.data, limit) && (
            <Button loading={sessions.loading} onClick={() => setLimit((now) => now + SESSION_PAGE)}>
              {t("reports.more_sessions")}
            </Button>
          )}
          <Field label={t("reports.language")}>
            <select value={lang} onChange={(e) => setLang(e.target.value === "en" ? "en" : "sq")}>
              {LANGS.map((code) => (
                <option key={code} value={code}>
                  {LANG_LABELS[code]}
                </option>
              ))}
            </select>
          </Field>
          <div className="reports-buttons">
            {REPORT_FORMATS.map((format) => (
              <Button
                key={format}
                variant={format === "pdf" ? "primary" : "secondary"}
                icon={format === "pdf" ? <FileText size={15} aria-hidden /> : undefined}
                disabled={!ownModel || save.loading}
                loading={preparing === format}
                onClick={() => void save.run(format)}
              >
                {FORMAT_LABELS[format]}
              </Button>
            ))}
            <Button icon={<Printer size={15} aria-hidden />} disabled={!ownModel} onClick={() => window.print()}>
              {t("reports.print")}
            </Button>
          </div>
        </div>
      </Card>
      <ErrorBox error={lastError(sessions, detail, save)} />
      {/* The session shown before gives way while the chosen one's detail is on its way. */}
      {model && !detail.loading ? (
        <ReportPreview model={model.model} />
      ) : detail.loading || sessions.loading ? (
        <EmptyState title={t("common.loading")} />
      ) : (
        <EmptyState icon={<FileText size={28} aria-hidden />} title={t("reports.no_sessions")} />
      )}
      <Card title={t("reports.history")} flush>
        <ErrorBox error={reports.error} />
        <RecordedReports reports={reports.data} lang={lang} />
      </Card>
    </>
  );
}
