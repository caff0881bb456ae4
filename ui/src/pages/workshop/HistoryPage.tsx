import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FileText, History } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Card, EmptyState, Field, PageHeader, Tabs } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useAction, useChoice, useKeptState, useLoadedAction } from "../../frame/useAction";
import type { CommandError } from "../../frame/commandError";
import { DROPPED } from "../../frame/choice";
import { formatDateTime, formatTime, orDash } from "../../format/format";
import type { Lang } from "../../i18n";
import { codingResultTone, draftsAfterSave, dtcCountTone, notesShown, unsavedNotes, type NoteDrafts } from "./history";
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

interface NotesEditor {
  text: string;
  unsaved: boolean;
  saving: boolean;
  error: CommandError | null;
  onChange: (text: string) => void;
  onSave: () => void;
}

function Summary({ detail, notes }: { detail: SessionDetail; notes: NotesEditor }) {
  const { t } = useTranslation();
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
          <textarea value={notes.text} onChange={(e) => notes.onChange(e.target.value)} />
        </Field>
        <ErrorBox error={notes.error} />
        <div className="history-notes-actions">
          {notes.unsaved && (
            <span className="muted" data-testid="notes-unsaved">
              {t("history.notes_unsaved")}
            </span>
          )}
          <Button size="sm" loading={notes.saving} onClick={notes.onSave}>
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

export function HistoryPage() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const go = useAppStore((s) => s.go);
  const [tab, setTab] = useState<Tab>("summary");

  const sessions = useLoadedAction(() => core.sessions_list({ limit: 500 }));
  // The chosen session's detail and log; answers still on their way for an earlier choice are
  // dropped when they arrive, so neither is shown for (nor replaces) the session chosen now.
  const detail = useChoice((id: number) => core.session_detail({ id }));
  const logs = useChoice((id: number) => core.logs_list({ sessionId: id, limit: 1000 }));
  const chosen = detail.chosen;

  // Notes typed and not yet stored outlive a look at another session or page, so no text is lost
  // until it is saved; making a report saves them first, so the report carries them.
  const [drafts, setDrafts] = useKeptState<NoteDrafts>("history/notes", {});
  // Notes stored since their session's detail was fetched, by session id.
  const [stored, setStored] = useState<NoteDrafts>({});
  // Stored for the session they were typed for whatever is chosen meanwhile; a failure that
  // arrives once another session is chosen is not shown on that one (the text stays unsaved).
  const saveNotes = useAction((id: number, text: string) =>
    detail.within(async () => {
      await core.session_update_notes({ id, notes: text });
      setStored((now) => ({ ...now, [id]: text }));
      setDrafts((now) => draftsAfterSave(now, id, text));
      return true as const;
    }),
  );
  const storedNotes = (session: SessionDetail): string | null => stored[session.session.id] ?? session.session.notes;

  const choose = (id: number) => {
    saveNotes.setError(null);
    void detail.choose(id);
    void logs.choose(id);
  };

  const shown = detail.detail;
  const logRows = logs.detail;

  /**
   * Stores the session's typed notes, if any: true once they are stored (or there is nothing to
   * store), null when the save failed (its error shows), DROPPED when another session was chosen
   * before it ended.
   */
  const storeNotes = async (session: SessionDetail): Promise<true | null | typeof DROPPED> => {
    const { id } = session.session;
    const text = unsavedNotes(drafts, id, storedNotes(session));
    return text === null ? true : saveNotes.run(id, text);
  };

  // The reports page opens on the session only while it stays chosen.
  const makeReport = async (session: SessionDetail) => {
    const outcome = await storeNotes(session);
    if (outcome === true) go("reports", { session: session.session.id });
    else if (outcome === null) setTab("summary");
  };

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
                  loading={saveNotes.loading}
                  onClick={() => void makeReport(shown)}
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
              {/* Both stay mounted: a look at the log leaves the summary as it was (typed notes are kept in the store). */}
              <div hidden={tab !== "summary"}>
                <Summary
                  detail={shown}
                  notes={{
                    text: notesShown(drafts, shown.session.id, storedNotes(shown)),
                    unsaved: unsavedNotes(drafts, shown.session.id, storedNotes(shown)) !== null,
                    saving: saveNotes.loading,
                    error: saveNotes.error,
                    onChange: (text) => setDrafts((now) => ({ ...now, [shown.session.id]: text })),
                    onSave: () => void storeNotes(shown),
                  }}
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
