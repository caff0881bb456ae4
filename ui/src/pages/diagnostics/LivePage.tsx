// Live data: up to eight PIDs polled on the page's own timer, their values and charts,
// recordings into the workshop database, playback and CSV files.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Activity, ListVideo, Undo2 } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { saveFileWithDialog } from "../../frame/files";
import { useAppStore } from "../../frame/store";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { hex2 } from "../../format/format";
import {
  LIVE_FAVORITES_KEY,
  LIVE_GROUPS_KEY,
  readFavorites,
  readGroups,
  readRefreshMs,
  toggleFavorite,
  toggleSelected,
  type Sample,
} from "./live";
import { LiveCharts, type LiveChartRow } from "./LiveCharts";
import { CSV_KIND, LIVE_CSV_NAME, liveCsv } from "./liveCsv";
import { GroupDialog, LiveValuesTable, UnsavedRecordings } from "./LiveViews";
import { PidList } from "./PidList";
import type { RecordingData } from "./recording";
import { RecordingsDialog } from "./RecordingsDialog";
import { useLivePolling } from "./useLivePolling";
import { useLiveRecording } from "./useLiveRecording";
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
  const [playback, setPlayback] = useState<Playback | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [groupOpen, setGroupOpen] = useState(false);

  const recorder = useLiveRecording(selection);
  const { recording } = recorder;
  const polling = useLivePolling({
    selection,
    started,
    interval,
    onEnded: () => setStarted(false),
    onSample: recorder.append,
    restartOn: [recording],
  });
  const { samples, loopError } = polling;

  useEffect(() => {
    if (!connection) setStarted(false);
  }, [connection]);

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
        onClick={recording ? recorder.stop : recorder.start}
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
              <UnsavedRecordings
                saves={recorder.saves}
                csvOf={(pids, rows) => void csv.run(pids, rows)}
                retry={recorder.retrySaves}
              />
              {rows.length === 0 ? (
                <EmptyState icon={<Activity size={28} />} title={t("live.choose")} description={t("live.choose_body")} />
              ) : (
                <LiveValuesTable
                  rows={rows}
                  polling={polling}
                  playback={playback !== null}
                  interval={interval}
                  temp={temp}
                  dist={dist}
                />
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
