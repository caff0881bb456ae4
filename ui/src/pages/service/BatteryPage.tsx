// Battery and electrical system: the adapter's supply voltage and the engine unit's module
// voltage once a second, the lead-acid verdict and the history chart.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type uPlot from "uplot";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { toCommandError, type CommandError } from "../../frame/commandError";
import { useCycleLoop, type CycleContext } from "../../frame/cycleLoop";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { formatTime } from "../../format/format";
import { TimeChart } from "../../views/TimeChart";
import { appendBounded, numericValue } from "../diagnostics/live";
import {
  BATTERY_CYCLE_GAP_MS,
  BATTERY_HISTORY_LIMIT,
  batteryVerdict,
  MODULE_VOLTAGE_PID,
  shownVoltage,
  voltsText,
  type BatteryPoint,
} from "./battery";
import "./battery.css";

/** The module voltage, or undefined when the read fails or gives no number: it is only a second opinion. */
async function readModuleVoltage(): Promise<number | undefined> {
  try {
    const result = await core.obd_read_pids({ pids: [MODULE_VOLTAGE_PID] });
    const first = result.readings[0];
    return (first && numericValue(first)) ?? undefined;
  } catch {
    return undefined;
  }
}

function BatteryMonitor() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const isDemo = useAppStore((s) => s.connection?.info.is_demo ?? false);
  const [monitoring, setMonitoring] = useState(false);
  const [engineRunning, setEngineRunning] = useState(false);
  const [points, setPoints] = useState<BatteryPoint[]>([]);
  const [error, setError] = useState<CommandError | null>(null);

  const cycle = async (ctx: CycleContext): Promise<boolean> => {
    let adapter: number | null;
    try {
      adapter = await core.adapter_voltage();
    } catch (e) {
      if (ctx.current()) setError(toCommandError(e));
      return false;
    }
    const ecu = await readModuleVoltage();
    if (!ctx.current()) return true;
    const point: BatteryPoint = { t: Date.now() };
    if (typeof adapter === "number") point.adapter = adapter;
    if (ecu !== undefined) point.ecu = ecu;
    setPoints((history) => appendBounded(history, point, BATTERY_HISTORY_LIMIT));
    setError(null);
    return true;
  };

  // The page is shown only with a connection, so losing it ends the loop with the page body.
  useCycleLoop(monitoring, cycle, () => BATTERY_CYCLE_GAP_MS, () => setMonitoring(false));

  const volts = shownVoltage(points);
  const verdict = volts === null ? null : batteryVerdict(volts, engineRunning);
  const last = points[points.length - 1];
  const adapterLabel = t("battery.adapter_voltage");
  const ecuLabel = t("battery.ecu_voltage");
  const data = useMemo(
    () =>
      [points.map((p) => p.t), points.map((p) => p.adapter ?? null), points.map((p) => p.ecu ?? null)] as uPlot.AlignedData,
    [points],
  );

  return (
    <>
      <div className="battery-actions">
        {monitoring ? (
          <Button label={t("live.pause")} ignoreRepeatClicks onClick={() => setMonitoring(false)} />
        ) : (
          <Button variant="primary" label={t("battery.monitor")} ignoreRepeatClicks onClick={() => setMonitoring(true)} />
        )}
      </div>
      <ErrorBox error={error} />
      <div className="battery-layout">
        <Card
          title={
            <span className="battery-title">
              {t("battery.reading")}
              {isDemo && <Badge tone="warn">DEMO</Badge>}
            </span>
          }
        >
          <div className="battery-volts mono" data-testid="battery-volts">
            {volts === null ? voltsText(null) : `${voltsText(volts)} V`}
          </div>
          <div className="battery-line">
            {adapterLabel}: <span className="mono">{voltsText(last?.adapter)}</span> V
          </div>
          <div className="battery-line">
            {ecuLabel}: <span className="mono">{voltsText(last?.ecu)}</span> V
          </div>
          <label className="check battery-engine">
            <input type="checkbox" checked={engineRunning} onChange={(e) => setEngineRunning(e.target.checked)} />
            <span>{t("battery.engine_running")}</span>
          </label>
          {verdict && (
            <div data-testid="battery-verdict" data-verdict={verdict.key}>
              <Callout tone={verdict.tone} title={t(`battery.verdict.${verdict.key}`)}>
                {t("battery.guidance_note")}
              </Callout>
            </div>
          )}
        </Card>
        {points.length >= 2 && (
          <Card title={t("battery.history")}>
            <TimeChart
              label={t("battery.history")}
              lines={[
                { label: adapterLabel, color: "#1f9bff" },
                { label: ecuLabel, color: "#2fbf71" },
              ]}
              data={data}
              height={288}
              yRange={[11, 15]}
              reference={{ value: 12.4, color: "--c-warn", dash: [4, 4] }}
              legend
              timeText={(ms) => formatTime(ms, lang)}
              valueText={(v) => `${voltsText(v)} V`}
            />
          </Card>
        )}
      </div>
    </>
  );
}

export function BatteryPage() {
  const { t } = useTranslation();
  return (
    <div className="battery-page">
      <PageHeader title={t("nav.battery")} subtitle={t("battery.subtitle")} />
      <CapabilityGuard>
        <BatteryMonitor />
      </CapabilityGuard>
    </div>
  );
}
