// The live page's smaller views: the table of values, the recordings not yet saved, the dialog
// that names a group of PIDs, and the age of a held reading.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/Button";
import { Field } from "../../components/Layout";
import { Modal } from "../../components/Modal";
import { useTicker } from "../../frame/clock";
import { ErrorBox } from "../../frame/ErrorBox";
import type { DistUnit, TempUnit } from "../../frame/settings";
import { convertUnit, MISSING } from "../../format/format";
import { PidValueView } from "../../views/PidValueView";
import { readingAge, rowColor, type Extremes, type Sample } from "./live";
import type { LiveChartRow } from "./LiveCharts";
import type { LivePolling } from "./useLivePolling";
import type { SaveQueueState } from "./recording";

export interface LiveValuesTableProps {
  rows: LiveChartRow[];
  polling: LivePolling;
  /** True while a recording is played back: the table then shows no live values. */
  playback: boolean;
  interval: number;
  temp: TempUnit;
  dist: DistUnit;
}

export function LiveValuesTable({ rows, polling, playback, interval, temp, dist }: LiveValuesTableProps) {
  const { t } = useTranslation();
  const { held, extremes, pidErrors } = polling;

  const valueCell = (pid: number) => {
    if (playback) return MISSING;
    const error = pidErrors[pid];
    if (error) return <span className="live-pid-error">{error.code}</span>;
    const reading = held[pid];
    return reading ? <PidValueView value={reading.value} /> : MISSING;
  };

  const extremeText = (pid: number, unit: string, which: keyof Extremes) => {
    const seen = extremes[pid];
    if (playback || !seen) return MISSING;
    return convertUnit(seen[which], unit, temp, dist).value.toFixed(1);
  };

  const ageCell = (pid: number) => {
    const reading = held[pid];
    if (playback || !reading) return MISSING;
    return <ReadingAge takenMs={reading.timestamp_ms} intervalMs={interval} />;
  };

  return (
    <table className="data-table live-table" data-testid="live-table">
      <thead>
        <tr>
          <th>{t("live.parameter")}</th>
          <th>{t("live.value")}</th>
          <th>{t("live.min")}</th>
          <th>{t("live.max")}</th>
          <th>{t("live.age")}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row, i) => (
          <tr key={row.pid} data-pid={row.pid}>
            <td>
              <span className="live-dot" style={{ background: rowColor(i) }} aria-hidden />
              {row.label}
            </td>
            <td className="live-value">{valueCell(row.pid)}</td>
            <td className="mono">{extremeText(row.pid, row.unit, "min")}</td>
            <td className="mono">{extremeText(row.pid, row.unit, "max")}</td>
            <td className="mono live-age">{ageCell(row.pid)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export interface UnsavedRecordingsProps {
  saves: SaveQueueState;
  csvOf: (pids: readonly number[], samples: readonly Sample[]) => void;
  retry: () => void;
}

/** The recordings the host refused to save, each still to be written as CSV, and a retry. */
export function UnsavedRecordings({ saves, csvOf, retry }: UnsavedRecordingsProps) {
  const { t } = useTranslation();
  if (!saves.error || saves.pending.length === 0) return null;
  return (
    <div className="live-unsaved" data-testid="live-unsaved">
      <ErrorBox error={saves.error} />
      {saves.pending.map((r) => (
        <div key={`${r.startedAt}-${r.name}`} className="live-unsaved-row">
          <span>{t("live.unsaved", { name: r.name, samples: r.samples.length })}</span>
          <Button size="sm" label="CSV" onClick={() => csvOf(r.pids, r.samples)} />
        </div>
      ))}
      <Button size="sm" variant="primary" label={t("live.save_again")} loading={saves.saving} onClick={retry} />
    </div>
  );
}

export function GroupDialog({ open, onClose, onSave }: { open: boolean; onClose: () => void; onSave: (name: string) => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  useEffect(() => {
    if (open) setName("");
  }, [open]);
  const trimmed = name.trim();
  const save = () => {
    if (trimmed === "") return;
    onSave(trimmed);
    onClose();
  };
  return (
    <Modal
      open={open}
      title={t("live.save_group")}
      onClose={onClose}
      onSubmit={save}
      footer={
        <>
          <Button variant="ghost" label={t("common.cancel")} onClick={onClose} />
          <Button type="submit" variant="primary" label={t("common.save")} disabled={trimmed === ""} />
        </>
      }
    >
      <Field label={t("live.group_name")}>
        <input className="input" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
    </Modal>
  );
}

/**
 * The age of a held reading. It redraws on its own clock, so after a pause or a failed cycle the
 * age keeps growing until it turns stale.
 */
export function ReadingAge({ takenMs, intervalMs }: { takenMs: number; intervalMs: number }) {
  const { t } = useTranslation();
  useTicker();
  // The tick only asks for the redraw; the age is taken now, so a reading that has just come in
  // is never shown younger than it is.
  const age = readingAge(Date.now(), takenMs, intervalMs);
  return age.stale ? <span className="live-stale">{t("live.stale")}</span> : <>{`${age.ms} ms`}</>;
}
