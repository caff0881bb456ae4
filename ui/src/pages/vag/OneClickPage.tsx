import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Power, PowerOff, RefreshCw } from "lucide-react";
import { Button } from "../../components/Button";
import { Callout, Card, EmptyState, Field, KeyValueList, PageHeader } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useKeptAction, useKeptLoadedAction, useKeptState } from "../../frame/useAction";
import { keepsUnitReads, lastError, patchRun, readRun, runKept, unitWritten } from "../../frame/work";
import { DemoBadge, NotExecutableCallout, RiskBadge, useCatalogueText } from "../../views/ProcedureNotes";
import { hostValueText } from "../../views/hostValues";
import { WriteReportView } from "../../views/WriteReportView";
import { writeMayHaveChanged, type WriteReport } from "../../views/writeReport";
import {
  applyButtons,
  filterByCategory,
  localText,
  PROCEDURE_CATEGORIES,
  requiredEcuText,
  softwareText,
  stateKey,
  type ProcedureEntry,
} from "./oneClick";
import "./vag.css";

const LIST = "one_click/list";

const listProcedures = () => core.procedures_list();

// The cards show the current state of each procedure's unit: once a unit has been written from
// another page the old list goes, and is asked for again now if the page is shown, else when it
// is opened.
keepsUnitReads("one_click", (address) => {
  const entries = readRun<ProcedureEntry[]>(LIST).data;
  if (!entries?.some((entry) => entry.procedure.ecu.address === address)) return;
  patchRun(LIST, { data: null });
  if (useAppStore.getState().page === "one_click") void runKept(LIST, listProcedures);
});

interface PendingApply {
  entry: ProcedureEntry;
  enable: boolean;
}

export function OneClickPage() {
  const { t } = useTranslation();
  const text = useCatalogueText();
  const lang = useAppStore((s) => s.lang);
  const log = useAppStore((s) => s.log);
  const sessionId = useAppStore((s) => s.connection?.session_id ?? null);
  // The list, the reports and an apply in flight are kept, so an apply goes on when the page is
  // left and its report is there on return.
  const list = useKeptLoadedAction(LIST, listProcedures, [sessionId]);
  const [reports, setReports] = useKeptState<Record<string, WriteReport>>("one_click/reports", {});
  const apply = useKeptAction(
    "one_click/apply",
    async (id: string, address: string, enable: boolean) => {
      try {
        const report = await core.procedure_apply({ id, enable, confirmed: true });
        if (writeMayHaveChanged(report.status)) unitWritten(address, "one_click");
        setReports((prev) => ({ ...prev, [id]: report }));
        const status = text(`write_status.${report.status}`, String(report.status));
        log(report.status === "verified" ? "ok" : "error", "events.procedure_applied", { id, status });
      } finally {
        // The unit may have changed, or the verdict with it: the cards show the host's fresh view.
        await list.run();
      }
    },
    { busy: "busy.one_click" },
  );
  const [category, setCategory] = useState("");
  const [pending, setPending] = useState<PendingApply | null>(null);

  const nameOf = (entry: ProcedureEntry) => localText(entry.procedure.name, lang) || entry.procedure.id;
  const actionLabel = (enable: boolean) => t(enable ? "one_click.enable" : "one_click.restore_disable");

  const confirmApply = () => {
    if (!pending) return;
    setPending(null);
    void apply.run(pending.entry.procedure.id, pending.entry.procedure.ecu.address, pending.enable);
  };

  const shown = filterByCategory(list.data ?? [], category);

  return (
    <div className="page one-click-page">
      <PageHeader
        title={t("nav.one_click")}
        subtitle={t("one_click.subtitle")}
        actions={
          <Button
            icon={<RefreshCw size={15} />}
            label={t("one_click.recheck")}
            loading={list.loading}
            disabled={apply.loading}
            onClick={() => void list.run()}
          />
        }
      />
      <div className="one-click-filter">
        <Field label={t("one_click.category")}>
          <select value={category} onChange={(e) => setCategory(e.target.value)} data-testid="category-filter">
            <option value="">{t("one_click.all_categories")}</option>
            {PROCEDURE_CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {t(`one_click.categories.${c}`)}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Callout tone="warn" title={t("one_click.honesty_title")}>
        {t("one_click.honesty_body")}
      </Callout>
      <ErrorBox error={lastError(list, apply)} />
      {list.loading && list.data === null && <p className="muted">{t("common.loading")}</p>}
      {!list.loading && list.data !== null && shown.length === 0 && <EmptyState title={t("one_click.none_in_category")} />}
      <div className="card-grid one-click-grid">
        {shown.map((entry) => {
          const { procedure, compatibility } = entry;
          const buttons = applyButtons(entry);
          const address = procedure.ecu.address;
          const unitName = text(`modules_by_address.${address}`, "");
          const report = reports[procedure.id];
          return (
            <Card
              key={procedure.id}
              title={
                <span className="title-with-badges">
                  {nameOf(entry)}
                  <RiskBadge risk={procedure.risk} />
                  {procedure.demo_only && <DemoBadge />}
                </span>
              }
            >
              <div data-testid="procedure-card" data-procedure={procedure.id}>
                <p className="muted procedure-description">{localText(procedure.description, lang)}</p>
                <KeyValueList
                  rows={[
                    { label: t("one_click.category"), value: text(`one_click.categories.${procedure.category}`, procedure.category) },
                    { label: t("one_click.required_ecu"), value: requiredEcuText(address, unitName === "" ? null : unitName) },
                    { label: t("one_click.part_numbers"), value: procedure.ecu.part_numbers.join(", "), mono: true },
                    {
                      label: t("one_click.software"),
                      value: softwareText(procedure.ecu.software_versions) ?? t("one_click.any_listed"),
                    },
                    { label: t("one_click.change_type"), value: t("one_click.coding_change") },
                    {
                      label: t("one_click.current_state"),
                      value: <span data-testid="procedure-state">{t(stateKey(compatibility.current_state))}</span>,
                    },
                    { label: t("one_click.side_effects"), value: localText(procedure.side_effects, lang) },
                    { label: t("one_click.source"), value: hostValueText(procedure.source) },
                    { label: t("one_click.backup"), value: t("one_click.backup_auto") },
                  ]}
                />
                {!compatibility.executable && <NotExecutableCallout reasons={compatibility.reasons} />}
                <div className="card-buttons">
                  <Button
                    variant="primary"
                    icon={<Power size={15} />}
                    label={actionLabel(true)}
                    loading={apply.loading}
                    disabled={!buttons.enable}
                    onClick={() => setPending({ entry, enable: true })}
                  />
                  <Button
                    icon={<PowerOff size={15} />}
                    label={actionLabel(false)}
                    loading={apply.loading}
                    disabled={!buttons.restore}
                    onClick={() => setPending({ entry, enable: false })}
                  />
                </div>
                {report && <WriteReportView report={report} />}
              </div>
            </Card>
          );
        })}
      </div>
      <ConfirmDialog
        open={pending !== null}
        title={pending ? nameOf(pending.entry) : ""}
        body={pending ? t("one_click.confirm_body", { action: actionLabel(pending.enable) }) : undefined}
        statements={[t("long_coding.check_identity"), t("long_coding.check_battery"), t("one_click.check_side_effects")]}
        confirmLabel={t("long_coding.write_now")}
        danger={pending?.entry.procedure.risk === "high"}
        onConfirm={confirmApply}
        onCancel={() => setPending(null)}
      />
    </div>
  );
}
