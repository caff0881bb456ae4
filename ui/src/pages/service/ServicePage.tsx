import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { CheckCircle2, Circle, Info, Loader2 } from "lucide-react";
import { Button } from "../../components/Button";
import { Callout, Card, PageHeader } from "../../components/Layout";
import { Modal } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useKeptAction, useKeptState, useLoadedAction } from "../../frame/useAction";
import { readRun } from "../../frame/work";
import { DemoBadge, NotExecutableCallout, ReasonList, RiskBadge, useCatalogueText } from "../../views/ProcedureNotes";
import {
  canRunService,
  serviceBusyKey,
  playLadder,
  SERVICE_KIND_OF_PAGE,
  SERVICE_LADDER,
  stageMark,
  tickPrecondition,
  type ServiceEntry,
  type ServicePageId,
  } from "./service";
import "./service.css";

/** One page for the three kinds of service procedure; the page id picks the kind. */
export function ServicePage({ pageId }: { pageId: ServicePageId }) {
  const { t } = useTranslation();
  const text = useCatalogueText();
  const kind = SERVICE_KIND_OF_PAGE[pageId];
  const sessionId = useAppStore((s) => s.connection?.session_id ?? null);
  const list = useLoadedAction(() => core.service_list({ kind }), [kind, sessionId]);
  const [details, setDetails] = useState<ServiceEntry | null>(null);
  const entries = list.data ?? [];

  return (
    <div className="page service-page">
      <PageHeader title={t(`nav.${pageId}`)} subtitle={t(`service.subtitle_${kind}`)} />
      <Callout tone="warn" title={t("service.honesty_title")}>
        {t("service.honesty_body")}
      </Callout>
      <ErrorBox error={list.error} />
      {list.loading && list.data === null && <p className="muted">{t("common.loading")}</p>}
      <div className="card-grid service-grid">
        {entries.map((entry) => {
          const { procedure } = entry;
          return (
            <Card
              key={procedure.id}
              className="service-card"
              title={
                <span className="title-with-badges">
                  {text(`service.names.${procedure.id}`, procedure.id)}
                  <RiskBadge risk={procedure.risk} />
                  {procedure.demo_only && <DemoBadge />}
                </span>
              }
            >
              <div className="muted">
                {t("service.module")}: <span className="mono">{procedure.module}</span>
              </div>
              {!entry.executable && <ReasonList reasons={entry.reasons} className="small-warn" />}
              <div className="card-buttons">
                <Button size="sm" icon={<Info size={13} />} label={t("service.details")} onClick={() => setDetails(entry)} />
              </div>
            </Card>
          );
        })}
      </div>
      {details && <ServiceRunModal key={details.procedure.id} entry={details} onClose={() => setDetails(null)} />}
    </div>
  );
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The details of one procedure and its run. The ticks are the dialog's own and start afresh on
 * every opening; the run and its stages are kept, so a run goes on, and is shown, when the
 * dialog or the page is left and opened again.
 */
function ServiceRunModal({ entry, onClose }: { entry: ServiceEntry; onClose: () => void }) {
  const { t } = useTranslation();
  const text = useCatalogueText();
  const log = useAppStore((s) => s.log);
  const { procedure } = entry;
  const [ticked, setTicked] = useState<string[]>([]);
  const [confirmed, setConfirmed] = useState(false);
  const [reached, setReached] = useKeptState(`service/${procedure.id}/reached`, -1);
  const name = text(`service.names.${procedure.id}`, procedure.id);
  const high = procedure.risk === "high";

  const runKey = `service/${procedure.id}/run`;
  const runAction = useKeptAction(
    runKey,
    async (preconditions: string[]) => {
      setReached(-1);
      const result = await core.service_run({
        id: procedure.id,
        confirmed: true,
        preconditionsConfirmed: preconditions,
      });
      await playLadder(result.ladder, setReached, wait);
      log("ok", "events.service_done", { name, status: text(`service.ladder.${result.final}`, result.final) });
    },
    { busy: serviceBusyKey(procedure.kind) },
  );
  const running = runAction.loading;

  // An opening shows no stage and no error of an earlier run, unless that run is still going.
  const { setError } = runAction;
  useEffect(() => {
    if (readRun(runKey).loading) return;
    setReached(-1);
    setError(null);
  }, [runKey, setReached, setError]);

  return (
    <Modal open wide title={name} onClose={onClose}>
      <div className="service-details">
        <Callout tone={high ? "err" : "warn"} title={t("service.safety")}>
          {text(`service.safety_${procedure.risk}`, procedure.risk)}
        </Callout>
        <section>
          <h3 className="section-title">{t("service.preconditions")}</h3>
          {procedure.preconditions.map((id) => (
            <label key={id} className="check">
              <input
                type="checkbox"
                checked={ticked.includes(id)}
                onChange={(e) => {
                  const on = e.target.checked;
                  setTicked((prev) => tickPrecondition(prev, id, on));
                }}
              />
              <span>{text(`service.conditions.${id}`, id)}</span>
            </label>
          ))}
        </section>
        {procedure.equipment.length > 0 && (
          <section>
            <h3 className="section-title">{t("service.equipment")}</h3>
            <ul className="plain-list">
              {procedure.equipment.map((id) => (
                <li key={id}>{text(`service.equipment_items.${id}`, id)}</li>
              ))}
            </ul>
          </section>
        )}
        <section>
          <h3 className="section-title">{t("service.steps")}</h3>
          <ol className="numbered-list">
            {procedure.steps.map((id, i) => (
              <li key={`${i}-${id}`}>{text(`service.step_items.${id}`, id)}</li>
            ))}
          </ol>
        </section>
        <section className="service-status" data-testid="service-status">
          <h3 className="section-title">{t("service.status")}</h3>
          <ol className="service-ladder">
            {SERVICE_LADDER.map((stage, i) => {
              const mark = stageMark(i, reached, running);
              return (
                <li key={stage} className={`stage stage-${mark}`} data-stage={stage} data-mark={mark}>
                  {mark === "done" && <CheckCircle2 size={16} className="stage-icon" aria-hidden />}
                  {mark === "active" && <Loader2 size={16} className="stage-icon spin" aria-hidden />}
                  {mark === "pending" && <Circle size={16} className="stage-icon" aria-hidden />}
                  <span>{t(`service.ladder.${stage}`)}</span>
                </li>
              );
            })}
          </ol>
        </section>
        {!entry.executable && <NotExecutableCallout reasons={entry.reasons} />}
        <label className="check">
          <input
            type="checkbox"
            checked={confirmed}
            disabled={!entry.executable}
            onChange={(e) => setConfirmed(e.target.checked)}
          />
          <span>{t("service.confirm_label")}</span>
        </label>
        <ErrorBox error={runAction.error} />
        <div>
          <Button
            variant={high ? "danger" : "primary"}
            label={t("service.run")}
            loading={running}
            disabled={!canRunService(entry, confirmed, ticked)}
            onClick={() => void runAction.run(ticked)}
          />
        </div>
      </div>
    </Modal>
  );
}

export const OutputTestsPage = () => <ServicePage pageId="output_tests" />;
export const BasicSettingsPage = () => <ServicePage pageId="basic_settings" />;
export const ServiceFunctionsPage = () => <ServicePage pageId="service" />;
