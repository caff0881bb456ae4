import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Eraser, RefreshCw } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, PageHeader, Tabs } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { core } from "../../frame/commands";
import { isErr } from "../../frame/commandError";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useAction, type ActionState } from "../../frame/useAction";
import { useReadClear } from "../../frame/useReadClear";
import { lastError } from "../../frame/work";
import { hex2, MISSING } from "../../format/format";
import { DtcTitle } from "../../views/DtcTitle";
import { PidValueView } from "../../views/PidValueView";
import type { MonitorTestsResult, ObdDtcsResult } from "../../frame/types";
import { DTC_KINDS, DTC_TABS, dtcsReadEvent, kindTabLabel, noCodesKey, type DtcTab } from "./dtc";
import { UnitErrors } from "../../views/UnitErrors";

export function DtcPage() {
  const connection = useAppStore((s) => s.connection);
  const { t } = useTranslation();
  const [tab, setTab] = useState<DtcTab>("confirmed");
  const { read, clear, askClear, confirmation } = useReadClear(
    { read: "dtc/read", clear: "dtc/clear", busy: { read: "busy.dtcs_read", clear: "busy.dtcs_clear" } },
    async () => {
      const result = await core.obd_read_dtcs();
      const event = dtcsReadEvent(result);
      useAppStore.getState().log(event.level, "events.dtcs_read", { count: event.count });
      return result;
    },
    async () => {
      const ecus = await core.obd_clear_dtcs({ confirmed: true });
      useAppStore.getState().log("info", "events.dtcs_cleared", { ecus: ecus.join(", ") });
    },
  );
  const monitors = useAction(() => core.obd_monitor_tests());

  const choose = (next: DtcTab) => {
    setTab(next);
    // Monitor results are read once; only a failed or missing result is asked for again.
    if (next === "monitors" && monitors.data === null && !monitors.loading) void monitors.run();
  };

  const result = read.data;
  const tabLabel = (id: DtcTab): string => {
    if (id === "freeze_frame") return t("dtc.freeze_frame");
    if (id === "monitors") return t("dtc.monitors");
    return kindTabLabel(t(`dtc.kind.${id}`), result?.[id]);
  };

  return (
    <div>
      <PageHeader
        title={t("nav.dtc")}
        subtitle={t("dtc.subtitle")}
        actions={
          <CapabilityGuard capability="obd2">
            <Button
              variant="primary"
              icon={<RefreshCw size={15} />}
              loading={read.loading}
              disabled={clear.loading}
              label={t("dtc.read")}
              onClick={() => void read.run()}
            />
            <Button
              variant="danger"
              icon={<Eraser size={15} />}
              loading={clear.loading}
              disabled={result === null || read.loading}
              label={t("dtc.clear_obd")}
              onClick={askClear}
            />
          </CapabilityGuard>
        }
      />
      <ErrorBox error={lastError(read, clear)} />
      <Tabs items={DTC_TABS.map((id) => ({ id, label: tabLabel(id) }))} value={tab} onChange={choose} />
      <Card>
        {tab === "monitors" ? (
          <MonitorTab monitors={monitors} />
        ) : result === null ? (
          // Read is there only with a connection; without one the card says how to get it.
          <p className="muted">{connection ? t("dtc.press_read") : t("common.not_connected_body")}</p>
        ) : tab === "freeze_frame" ? (
          <FreezeFrameTab frame={result.freeze_frame} />
        ) : (
          <CodeTab part={result[tab]} />
        )}
      </Card>
      <ConfirmDialog
        {...confirmation}
        title={t("dtc.clear_title")}
        body={t("dtc.clear_obd_body")}
        statements={[t("dtc.clear_check_repair"), t("dtc.clear_check_record"), t("dtc.clear_check_engine_off")]}
        confirmLabel={t("dtc.clear")}
        danger
      />
    </div>
  );
}

function CodeTab({ part }: { part: ObdDtcsResult[(typeof DTC_KINDS)[number]] }) {
  const { t } = useTranslation();
  if (isErr(part)) return <ErrorBox error={part.error} />;
  return (
    <>
      <UnitErrors part={part} />
      {part.ok.length === 0 ? (
        <EmptyState title={t(noCodesKey(part))} />
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>{t("dtc.code")}</th>
              <th>{t("dtc.description")}</th>
              <th>{t("dtc.raw")}</th>
              <th>ECU</th>
            </tr>
          </thead>
          <tbody>
            {part.ok.map((dtc, i) => (
              <tr key={`${dtc.ecu}-${dtc.code}-${i}`}>
                <td className="mono semibold">{dtc.code}</td>
                <td>
                  <DtcTitle code={dtc.code} />
                </td>
                <td className="mono muted">{dtc.raw}</td>
                <td className="mono muted">{dtc.ecu}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}

function FreezeFrameTab({ frame }: { frame: ObdDtcsResult["freeze_frame"] }) {
  const { t } = useTranslation();
  if (isErr(frame)) return <ErrorBox error={frame.error} />;
  return (
    <>
      <p data-testid="ff-trigger">
        {t("dtc.ff_trigger")}: <span className="mono semibold">{frame.ok.dtc ?? MISSING}</span>
      </p>
      <table className="data-table">
        <thead>
          <tr>
            <th>{t("live.parameter")}</th>
            <th>{t("dtc.value")}</th>
          </tr>
        </thead>
        <tbody>
          {frame.ok.values.map((reading, i) => (
            <tr key={`${reading.pid}-${reading.ecu}-${i}`}>
              <td>{t(`pids.${reading.key}`)}</td>
              <td>
                <PidValueView value={reading.value} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function MonitorTab({ monitors }: { monitors: ActionState<[], MonitorTestsResult> }) {
  const { t } = useTranslation();
  return (
    <>
      <Callout tone="accent">{t("dtc.monitors_note")}</Callout>
      <ErrorBox error={monitors.error} />
      {monitors.loading && !monitors.data && <p className="muted">{t("common.loading")}</p>}
      {monitors.data && (
        <table className="data-table">
          <thead>
            <tr>
              <th>MID</th>
              <th>TID</th>
              <th>UASID</th>
              <th>{t("dtc.value")}</th>
              <th>Min</th>
              <th>Max</th>
              <th>{t("dtc.result")}</th>
            </tr>
          </thead>
          <tbody>
            {monitors.data.tests.map((test, i) => (
              <tr key={`${test.mid}-${test.tid}-${i}`}>
                <td className="mono">{hex2(test.mid)}</td>
                <td className="mono">{hex2(test.tid)}</td>
                <td className="mono">{hex2(test.uasid)}</td>
                <td className="mono">{String(test.value)}</td>
                <td className="mono">{String(test.min)}</td>
                <td className="mono">{String(test.max)}</td>
                <td>
                  <Badge tone={test.passed ? "ok" : "err"}>{t(test.passed ? "dtc.pass" : "dtc.fail")}</Badge>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
