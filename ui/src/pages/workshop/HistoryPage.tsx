import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FileText, History } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Card, EmptyState, Field, PageHeader, Tabs } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { formatDateTime, formatTime, orDash } from "../../format/format";
import type { Lang } from "../../i18n";
import { codingResultTone, dtcCountTone } from "./history";
import { sessionVehicleText } from "../../views/vehicleRecord";
import { isSet, type SessionDetail } from "./records";
import type { LogRow, SessionRow } from "../../frame/types";
import "./workshop.css";

type Tab = "summary" | "log";

function SessionList({ rows, chosen, onChoose, lang }: { rows: SessionRow[]; chosen: number | null; onChoose: (id: number) => void; lang: Lang }) {
  const { t } = useTranslation();
  if (rows.length === 0) return <EmptyState icon={<History size={28} aria-hidden />} title={t("history.empty")} />;
  return (
    <div className="history-list">
      <table className="data-table" data-testid="history-sessions">
        <thead>
          <tr>
            <th>#</th>
            <th>{t("history.started")}</th>
            <th>{t("history.vehicle")}</th>
            <th>{t("history.dtcs")}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr
              key={row.id}
              className={row.id === chosen ? "chosen" : undefined}
              aria-selected={row.id === chosen}
              onClick={() => onChoose(row.id)}
            >
              <td className="mono">
                #{row.id} {isSet(row.is_demo) && <Badge tone="warn">DEMO</Badge>}
              </td>
              <td className="when">{formatDateTime(row.started_at, lang)}</td>
              <td className="vehicle">{orDash(sessionVehicleText(row))}</td>
              <td className="mono">{row.dtc_count}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Summary({ detail, onSaved }: { detail: SessionDetail; onSaved: (notes: string) => void }) {
  const { t } = useTranslation();
  const [notes, setNotes] = useState(detail.session.notes ?? "");
  // Gives back the text it saved, so a success is told apart from a failure (run gives null).
  const save = useAction(async (text: string) => {
    await core.session_update_notes({ id: detail.session.id, notes: text });
    return text;
  });
  const coding = detail.coding_changes;
  return (
    <>
      <div className="history-badges" data-testid="history-badges">
        <Badge>{t("history.modules_n", { count: detail.modules.length })}</Badge>
        <Badge>{t("history.coding_n", { count: coding.length })}</Badge>
        <Badge>{t("history.ops_n", { count: detail.service_operations.length })}</Badge>
        <Badge tone={dtcCountTone(detail.dtcs.length)}>{t("history.dtcs_n", { count: detail.dtcs.length })}</Badge>
      </div>
      {coding.length > 0 && (
        <table className="data-table history-coding" data-testid="history-coding">
          <thead>
            <tr>
              <th>{t("ecu.address")}</th>
              <th>{t("long_coding.before")}</th>
              <th>{t("long_coding.after")}</th>
              <th>{t("report.result")}</th>
            </tr>
          </thead>
          <tbody>
            {coding.map((change) => (
              <tr key={change.id}>
                <td className="mono">{change.address}</td>
                <td className="mono code">{change.before}</td>
                <td className="mono code">{change.after}</td>
                <td>
                  <Badge tone={codingResultTone(change.status)}>
                    {t(`write_status.${change.status}`, { defaultValue: change.status })}
                  </Badge>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="history-notes">
        {/* The text stays as typed whatever the save does; a failure shows right beside it. */}
        <Field label={t("history.notes")}>
          <textarea value={notes} onChange={(e) => setNotes(e.target.value)} />
        </Field>
        <ErrorBox error={save.error} />
        <div className="history-notes-actions">
          <Button
            size="sm"
            loading={save.loading}
            onClick={async () => {
              const saved = await save.run(notes);
              if (saved !== null) onSaved(saved);
            }}
          >
            {t("common.save")}
          </Button>
        </div>
      </div>
    </>
  );
}

const LEVEL_CLASS: Record<string, string> = { error: "log-level-error", warn: "log-level-warn", proto: "log-level-proto" };

function ProtocolLog({ rows, lang }: { rows: LogRow[]; lang: Lang }) {
  return (
    <pre className="mono log-lines" data-testid="history-log">
      {rows.map((row) => (
        <div key={row.id}>
          {formatTime(row.created_at, lang)} <span className={LEVEL_CLASS[row.level]}>[{row.level}]</span> {row.message}
        </div>
      ))}
    </pre>
  );
}

interface SessionLogs {
  sessionId: number;
  rows: LogRow[];
}

export function HistoryPage() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const go = useAppStore((s) => s.go);
  const [chosen, setChosen] = useState<number | null>(null);
  const [tab, setTab] = useState<Tab>("summary");

  const sessions = useLoadedAction(() => core.sessions_list({ limit: 500 }));
  const detail = useAction((id: number) => core.session_detail({ id }));
  const logs = useAction(
    async (id: number): Promise<SessionLogs> => ({
      sessionId: id,
      rows: await core.logs_list({ sessionId: id, limit: 1000 }),
    }),
  );

  const choose = (id: number) => {
    setChosen(id);
    void detail.run(id);
    void logs.run(id);
  };

  // Answers to an earlier choice that arrive late are not shown for the session chosen now.
  const shown = detail.data && detail.data.session.id === chosen ? detail.data : null;
  const logRows = logs.data && logs.data.sessionId === chosen ? logs.data.rows : null;

  return (
    <>
      <PageHeader title={t("nav.history")} subtitle={t("history.subtitle")} />
      <ErrorBox error={sessions.error} />
      <div className="history-layout">
        <Card flush>
          {sessions.data ? (
            <SessionList rows={sessions.data} chosen={chosen} onChoose={choose} lang={lang} />
          ) : (
            sessions.loading && <EmptyState title={t("common.loading")} />
          )}
        </Card>
        <div>
          <ErrorBox error={detail.error} />
          {shown ? (
            <Card
              title={`${t("history.session")} #${shown.session.id}`}
              actions={
                <Button
                  size="sm"
                  variant="primary"
                  icon={<FileText size={13} aria-hidden />}
                  onClick={() => go("reports", { session: shown.session.id })}
                >
                  {t("history.make_report")}
                </Button>
              }
            >
              <Tabs
                items={[
                  { id: "summary", label: t("history.summary") },
                  { id: "log", label: t("history.protocol_log") },
                ]}
                value={tab}
                onChange={setTab}
              />
              {/* Both stay mounted, so notes typed but not saved survive a look at the log. */}
              <div hidden={tab !== "summary"}>
                <Summary
                  key={shown.session.id}
                  detail={shown}
                  onSaved={(notes) => detail.setData({ ...shown, session: { ...shown.session, notes } })}
                />
              </div>
              <div hidden={tab !== "log"}>
                <ErrorBox error={logs.error} />
                {logRows ? <ProtocolLog rows={logRows} lang={lang} /> : logs.loading && <EmptyState title={t("common.loading")} />}
              </div>
            </Card>
          ) : detail.loading && chosen !== null ? (
            <EmptyState title={t("common.loading")} />
          ) : (
            <EmptyState icon={<History size={28} aria-hidden />} title={t("history.choose")} />
          )}
        </div>
      </div>
    </>
  );
}
