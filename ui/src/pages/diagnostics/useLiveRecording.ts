// The live page's recording: the samples taken while it runs, cut into pieces the host accepts,
// and the queue that saves each finished piece into the workshop database.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { core } from "../../frame/commands";
import { useAppStore } from "../../frame/store";
import { formatDateTime } from "../../format/format";
import type { Sample } from "./live";
import {
  RecordingBuffer,
  recordingDataText,
  SaveQueue,
  type FinishedRecording,
  type PendingRecording,
  type SaveQueueState,
} from "./recording";

export interface LiveRecording {
  recording: boolean;
  start: () => void;
  stop: () => void;
  /** Adds one cycle's sample to the recording in progress, if there is one. */
  append: (sample: Sample) => void;
  saves: SaveQueueState;
  retrySaves: () => void;
}

function saveRecording(r: PendingRecording): Promise<unknown> {
  return core.recording_save({
    sessionId: r.sessionId,
    name: r.name,
    startedAt: r.startedAt,
    endedAt: r.endedAt,
    data: recordingDataText(r.pids, r.samples, r.isDemo),
  });
}

/** `selection` is read when a piece is finished: the PIDs it was recorded with. */
export function useLiveRecording(selection: readonly number[]): LiveRecording {
  const { t } = useTranslation();
  const [recording, setRecording] = useState(false);
  const [saves, setSaves] = useState<SaveQueueState>({ pending: [], error: null, saving: false });

  // The recording in progress lives outside React state: it can grow large and is appended to
  // after each cycle's call has come back.
  const recorder = useRef<RecordingBuffer | null>(null);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const queueRef = useRef<SaveQueue | null>(null);
  if (queueRef.current === null) {
    queueRef.current = new SaveQueue(
      saveRecording,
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

  const append = (sample: Sample) => {
    const cut = recorder.current?.append(sample);
    if (cut) {
      // The host would refuse the recording whole once it passes its size limit.
      useAppStore.getState().log("warn", "events.recording_split", { count: cut.samples.length });
      void queue.add(toPending(cut));
    }
  };

  const start = () => {
    recorder.current = new RecordingBuffer(Date.now());
    setRecording(true);
  };

  const stop = () => {
    const buffer = recorder.current;
    recorder.current = null;
    setRecording(false);
    if (!buffer || buffer.count === 0) return;
    void queue.add(toPending(buffer.take(Date.now())));
  };

  return { recording, start, stop, append, saves, retrySaves: () => void queue.retry() };
}
