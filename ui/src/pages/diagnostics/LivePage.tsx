// Live data: up to eight PIDs polled on the page's own timer, their values and charts,
// recordings into the workshop database, playback and CSV files.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Activity, ListVideo, Undo2 } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { useTicker } from "../../frame/clock";
import { Callout, Card, EmptyState, Field, PageHeader } from "../../components/Layout";
import { Modal } from "../../components/Modal";
import { core } from "../../frame/commands";
import { toCommandError, type CommandError } from "../../frame/commandError";
import { useCycleLoop, type CycleContext } from "../../frame/cycleLoop";
import { ErrorBox } from "../../frame/ErrorBox";
import { saveFileWithDialog } from "../../frame/files";
import { useAppStore } from "../../frame/store";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { convertUnit, formatDateTime, hex2, MISSING } from "../../format/format";
import { PidValueView } from "../../views/PidValueView";
import {
  appendBounded,
  errorsByPid,
  holdReadings,
  readingAge,
  LIVE_FAVORITES_KEY,
  LIVE_GROUPS_KEY,
  makeSample,
  nextCycleDelay,
  readFavorites,
  readGroups,
  readRefreshMs,
  rowColor,
  SAMPLE_LIMIT,
  toggleFavorite,
  toggleSelected,
  updateExtremes,
  type Extremes,
  type HeldReadings,
  type Sample,
} from "./live";
import type { ReadPidsResult } from "../../frame/types";
import { LiveCharts, type LiveChartRow } from "./LiveCharts";
import { CSV_KIND, LIVE_CSV_NAME, liveCsv } from "./liveCsv";
import { PidList } from "./PidList";
import {
  RecordingBuffer,
  recordingDataText,
  SaveQueue,
  type FinishedRecording,
  type PendingRecording,
  type RecordingData,
  type SaveQueueState,
} from "./recording";
import { RecordingsDialog } from "./RecordingsDialog";
import "./live.css";

interface Playback {
  name: string;
  data: RecordingData;
}

export function LivePage() {
  const { t } = useTranslation();
  const connection = useAppStore((s) => s.connection);
  const settings = useAppStore((s) => s.settings);
  const temp = useAppStore((s) => s.temp);
  const dist = useAppStore((s) => s.dist);
  const setSetting = useAppStore((s) => s.setSetting);
  const log = useAppStore((s) => s.log);

  const sessionId = connection?.session_id ?? null;
  const supported = useLoadedAction(
    async () => (useAppStore.getState().connection ? core.obd_supported_pids() : []),
    [sessionId],
  );
  const supportedList = supported.data ?? [];
  const favorites = useMemo(() => readFavorites(settings), [settings]);
  const groups = useMemo(() => readGroups(settings), [settings]);
  const interval = readRefreshMs(settings);

  const [selection, setSelection] = useState<number[]>([]);
  const [started, setStarted] = useState(false);
  const [recording, setRecording] = useState(false);
  const [held, setHeld] = useState<HeldReadings>({});
  const [extremes, setExtremes] = useState<Record<number, Extremes>>({});
  const [pidErrors, setPidErrors] = useState<Record<number, CommandError>>({});
  const [samples, setSamples] = useState<Sample[]>([]);
  const [loopError, setLoopError] = useState<CommandError | null>(null);
  const [playback, setPlayback] = useState<Playback | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [groupOpen, setGroupOpen] = useState(false);
  const [saves, setSaves] = useState<SaveQueueState>({ pending: [], error: null, saving: false });

  // The recording in progress lives outside React state: it can grow large and is appended to
  // after each cycle's call has come back.
  const recorder = useRef<RecordingBuffer | null>(null);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const queueRef = useRef<SaveQueue | null>(null);
  if (queueRef.current === null) {
    queueRef.current = new SaveQueue(
      (r) =>
        core.recording_save({
          sessionId: r.sessionId,
          name: r.name,
          startedAt: r.startedAt,
          endedAt: r.endedAt,
          data: recordingDataText(r.pids, r.samples, r.isDemo),
        }),
      (r) => useAppStore.getState().log("ok", "events.recording_saved", { count: r.samples.length }),
      setSaves,
    );
  }
  const queue = queueRef.current;

  const toPending = (done: FinishedRecording): PendingRecording => {
    const { connection: open, lang } = useAppStore.getState();
    return {
      ...done,
      name: `${t("live.recording")} ${formatDateTime(done.startedAt, lang)}`,
      sessionId: open?.session_id ?? null,
      pids: [...selectionRef.current],
      isDemo: open?.info.is_demo ?? false,
    };
  };

  const cycle = async (ctx: CycleContext): Promise<boolean> => {
    const pids = selection;
    if (pids.length === 0) return true;
    let result: ReadPidsResult;
    try {
      result = await core.obd_read_pids({ pids });
    } catch (e) {
      if (ctx.current()) setLoopError(toCommandError(e));
      return false;
    }
    if (!ctx.current()) return true;
    const now = Date.now();
    setHeld((h) => holdReadings(h, result.readings, now));
    setExtremes((x) => updateExtremes(x, result.readings));
    setPidErrors(errorsByPid(result.errors));
    const sample = makeSample(result.readings, now);
    setSamples((buffer) => appendBounded(buffer, sample, SAMPLE_LIMIT));
    const cut = recorder.current?.append(sample);
    if (cut) {
      // The host would refuse the recording whole once it passes its size limit.
      log("warn", "events.recording_split", { count: cut.samples.length });
      void queue.add(toPending(cut));
    }
    setLoopError(null);
    return true;
  };

  useCycleLoop(
    started,
    cycle,
    (cycleMs) => nextCycleDelay(interval, cycleMs),
    () => setStarted(false),
    [selection.join(","), recording, interval],
  );

  useEffect(() => {
    if (!connection) setStarted(false);
  }, [connection]);

  const startRecording = () => {
    recorder.current = new RecordingBuffer(Date.now());
    setRecording(true);
  };

  const stopRecording = () => {
    const buffer = recorder.current;
    recorder.current = null;
    setRecording(false);
    if (!buffer || buffer.count === 0) return;
    void queue.add(toPending(buffer.take(Date.now())));
  };

  const writeCsv = async (pids: readonly number[], rows: readonly Sample[]) => {
    const path = await saveFileWithDialog(LIVE_CSV_NAME, liveCsv(pids, rows, supportedList), CSV_KIND);
    if (path !== null) log("ok", "events.exported", { path });
  };
  const csv = useAction(writeCsv);

  const entryOf = (pid: number) => supportedList.find((e) => e.pid === pid);
  const rowPids = playback ? playback.data.pids : selection;
  const rows: LiveChartRow[] = rowPids.map((pid) => {
    const entry = entryOf(pid);
    return { pid, label: entry ? t(`pids.${entry.key}`) : hex2(pid), unit: entry?.unit ?? "" };
  });
  const chartSamples = playback ? playback.data.samples : samples;
  const isDemo = connection?.info.is_demo ?? false;

  const actions = playback ? null : (
    <>
      {started ? (
        <Button size="sm" label={t("live.pause")} ignoreRepeatClicks onClick={() => setStarted(false)} />
      ) : (
        <Button
          size="sm"
          variant="primary"
          label={t("live.start")}
          disabled={selection.length === 0}
          ignoreRepeatClicks
          onClick={() => setStarted(true)}
        />
      )}
      <Button
        size="sm"
        label={t(recording ? "live.stop_recording" : "live.record")}
        disabled={!started}
        ignoreRepeatClicks
        onClick={recording ? stopRecording : startRecording}
      />
      <Button size="sm" label={t("live.save_group")} disabled={selection.length === 0} onClick={() => setGroupOpen(true)} />
      <Button
        size="sm"
        label="CSV"
        disabled={samples.length === 0}
        loading={csv.loading}
        onClick={() => void csv.run(selection, samples)}
      />
    </>
  );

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
    <div className="live-page">
      <PageHeader
        title={t("nav.live")}
        subtitle={t("live.subtitle")}
        actions={
          <>
            {playback && (
              <Button icon={<Undo2 size={15} />} label={t("live.back_to_live")} onClick={() => setPlayback(null)} />
            )}
            <Button icon={<ListVideo size={15} />} label={t("live.recordings")} onClick={() => setDialogOpen(true)} />
          </>
        }
      />
      <CapabilityGuard capability="obd2">
        {playback && (
          <Callout tone="accent" title={t("live.playback_title", { name: playback.name })}>
            {t("live.playback_body")}
          </Callout>
        )}
        <div className="live-layout">
          <PidList
            supported={supportedList}
            loading={supported.loading}
            error={supported.error}
            selection={selection}
            favorites={favorites}
            groups={groups}
            onToggle={(pid) => setSelection((s) => toggleSelected(s, pid))}
            onToggleFavorite={(pid) => void setSetting(LIVE_FAVORITES_KEY, JSON.stringify(toggleFavorite(favorites, pid)))}
            onSelect={setSelection}
          />
          <div className="live-main">
            <Card
              title={
                <span className="live-values-title">
                  {t(playback ? "live.recorded_data" : "live.live_values")}
                  {isDemo && <Badge tone="warn">DEMO</Badge>}
                  {recording && <Badge tone="err">REC</Badge>}
                </span>
              }
              actions={actions}
              flush
            >
              <ErrorBox error={loopError} />
              <ErrorBox error={csv.error} />
              {saves.error && saves.pending.length > 0 && (
                <div className="live-unsaved" data-testid="live-unsaved">
                  <ErrorBox error={saves.error} />
                  {saves.pending.map((r) => (
                    <div key={`${r.startedAt}-${r.name}`} className="live-unsaved-row">
                      <span>{t("live.unsaved", { name: r.name, samples: r.samples.length })}</span>
                      <Button size="sm" label="CSV" onClick={() => void csv.run(r.pids, r.samples)} />
                    </div>
                  ))}
                  <Button
                    size="sm"
                    variant="primary"
                    label={t("live.save_again")}
                    loading={saves.saving}
                    onClick={() => void queue.retry()}
                  />
                </div>
              )}
              {rows.length === 0 ? (
                <EmptyState icon={<Activity size={28} />} title={t("live.choose")} description={t("live.choose_body")} />
              ) : (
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
              )}
            </Card>
            {rows.length > 0 && chartSamples.length >= 2 && <LiveCharts rows={rows} samples={chartSamples} />}
          </div>
        </div>
      </CapabilityGuard>
      <RecordingsDialog
        open={dialogOpen}
        onClose={() => setDialogOpen(false)}
        onPlay={(name, data) => {
          setStarted(false);
          setPlayback({ name, data });
        }}
        onCsv={(data) => writeCsv(data.pids, data.samples)}
      />
      <GroupDialog
        open={groupOpen}
        onClose={() => setGroupOpen(false)}
        onSave={(name) => void setSetting(LIVE_GROUPS_KEY, JSON.stringify({ ...groups, [name]: selection }))}
      />
    </div>
  );
}

function GroupDialog({ open, onClose, onSave }: { open: boolean; onClose: () => void; onSave: (name: string) => void }) {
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
function ReadingAge({ takenMs, intervalMs }: { takenMs: number; intervalMs: number }) {
  const { t } = useTranslation();
  useTicker();
  // The tick only asks for the redraw; the age is taken now, so a reading that has just come in
  // is never shown younger than it is.
  const age = readingAge(Date.now(), takenMs, intervalMs);
  return age.stale ? <span className="live-stale">{t("live.stale")}</span> : <>{`${age.ms} ms`}</>;
}
