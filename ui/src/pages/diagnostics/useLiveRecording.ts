// The live page's recording: the samples taken while it runs, cut into pieces the host accepts,
// and the queue that saves each finished piece into the workshop database.
import { useEffect, useRef, useState } from "react";
import { create } from "zustand";
import { core } from "../../frame/commands";
import { errorText } from "../../frame/errorText";
import { useAppStore } from "../../frame/store";
import { formatDateTime } from "../../format/format";
import { t } from "../../i18n";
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

// Recordings on their way to the database outlive the page: a recording still running when the
// technician leaves is saved after the page has gone, and one the host refused waits here to be
// saved again (or written as CSV) when the page is shown next.
const useSaves = create<SaveQueueState>()(() => ({ pending: [], error: null, saving: false }));
const queue = new SaveQueue(
  saveRecording,
  (r) => useAppStore.getState().log("ok", "events.recording_saved", { count: r.samples.length }),
  (state) => useSaves.setState(state),
  (r, error) =>
    useAppStore.getState().log("error", "events.recording_not_saved", { count: r.samples.length, message: errorText(error) }),
);

/** A finished recording with what recording_save needs: named by its start, on this connection. */
function toPending(done: FinishedRecording, pids: readonly number[]): PendingRecording {
  const { connection: open, lang } = useAppStore.getState();
  return {
    ...done,
    name: `${t("live.recording")} ${formatDateTime(done.startedAt, lang)}`,
    sessionId: open?.session_id ?? null,
    pids: [...pids],
    isDemo: open?.info.is_demo ?? false,
  };
}

/** `selection` is read when a piece is finished: the PIDs it was recorded with. */
export function useLiveRecording(selection: readonly number[]): LiveRecording {
  const [recording, setRecording] = useState(false);
  const saves = useSaves();

  // The recording in progress lives outside React state: it can grow large and is appended to
  // after each cycle's call has come back.
  const recorder = useRef<RecordingBuffer | null>(null);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const append = (sample: Sample) => {
    const cut = recorder.current?.append(sample);
    if (cut) {
      // The host would refuse the recording whole once it passes its size limit.
      useAppStore.getState().log("warn", "events.recording_split", { count: cut.samples.length });
      void queue.add(toPending(cut, selectionRef.current));
    }
  };

  const start = () => {
    recorder.current = new RecordingBuffer(Date.now());
    setRecording(true);
  };

  /** Ends the recording in progress and queues what it took; an empty one is not saved. */
  const finish = () => {
    const buffer = recorder.current;
    recorder.current = null;
    if (!buffer || buffer.count === 0) return;
    void queue.add(toPending(buffer.take(Date.now()), selectionRef.current));
  };

  const stop = () => {
    setRecording(false);
    finish();
  };

  // Leaving the page ends a recording as its stop button would: the samples taken are saved,
  // never dropped without a word.
  const finishRef = useRef(finish);
  finishRef.current = finish;
  useEffect(() => () => finishRef.current(), []);

  return { recording, start, stop, append, saves, retrySaves: () => void queue.retry() };
}
