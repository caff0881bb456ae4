// Live recordings: the data text the workshop database keeps, the buffer that splits a long
// recording before the host would refuse it, and the queue that keeps a recording until its save
// has succeeded.
import { toCommandError, type CommandError } from "../../frame/commandError";
import { MAX_SELECTED, type Sample } from "./live";

/** The host refuses recording data longer than this ("value_too_large"). */
export const MAX_RECORDING_BYTES = 20971520;

export interface RecordingData {
  pids: number[];
  samples: Sample[];
  is_demo: boolean;
}

/** The stored text: compact JSON of the PIDs in selection order, the samples and the DEMO mark. */
export function recordingDataText(pids: readonly number[], samples: readonly Sample[], isDemo: boolean): string {
  return JSON.stringify({ pids, samples, is_demo: isDemo });
}

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function isSample(value: unknown): value is Sample {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  return isFiniteNumber((value as Sample).t) && Object.values(value).every(isFiniteNumber);
}

/** Reads stored recording data; a text of another shape is refused as "invalid_input". */
export function parseRecordingData(text: unknown): RecordingData {
  let value: unknown;
  try {
    value = typeof text === "string" ? JSON.parse(text) : undefined;
  } catch {
    value = undefined;
  }
  const data = value as Partial<RecordingData> | undefined;
  if (
    data === null ||
    typeof data !== "object" ||
    !Array.isArray(data.pids) ||
    !data.pids.every((p) => Number.isInteger(p)) ||
    !Array.isArray(data.samples) ||
    !data.samples.every(isSample)
  ) {
    throw { code: "invalid_input", message: "recording data is not readable" } satisfies CommandError;
  }
  return { pids: data.pids, samples: data.samples, is_demo: data.is_demo === true };
}

// The data text around the samples at its widest: eight three-digit PIDs and "false". JSON of
// numbers is plain ASCII, so its length in characters is its size in bytes.
const ENVELOPE_BYTES = recordingDataText(Array<number>(MAX_SELECTED).fill(255), [], false).length;

/** The samples of one recording with the times it spans. */
export interface FinishedRecording {
  startedAt: number;
  endedAt: number;
  samples: Sample[];
}

/**
 * The samples being recorded. It never grows past what the host accepts: before a sample would
 * take the data text over the limit, the samples so far come out as a finished recording and
 * recording goes on in a new one that starts with that sample.
 */
export class RecordingBuffer {
  private samples: Sample[] = [];
  private sampleBytes = 0;

  constructor(
    private startedAt: number,
    private readonly maxBytes = MAX_RECORDING_BYTES,
  ) {}

  get count(): number {
    return this.samples.length;
  }

  /** The data text's size once `sample` is added (with its separating comma). */
  sizeWith(sample: Sample): number {
    const separator = this.samples.length > 0 ? 1 : 0;
    return ENVELOPE_BYTES + this.sampleBytes + separator + JSON.stringify(sample).length;
  }

  /** Appends the sample; returns the recording cut off to make room for it, if one was. */
  append(sample: Sample): FinishedRecording | null {
    let cut: FinishedRecording | null = null;
    if (this.samples.length > 0 && this.sizeWith(sample) > this.maxBytes) {
      cut = this.take(sample.t);
      this.startedAt = sample.t;
    }
    this.sampleBytes += (this.samples.length > 0 ? 1 : 0) + JSON.stringify(sample).length;
    this.samples.push(sample);
    return cut;
  }

  /** Takes the samples out as a finished recording, leaving the buffer empty. */
  take(endedAt: number): FinishedRecording {
    const done = { startedAt: this.startedAt, endedAt, samples: this.samples };
    this.samples = [];
    this.sampleBytes = 0;
    return done;
  }
}

/** A recording on its way to the database, with everything recording_save needs. */
export interface PendingRecording extends FinishedRecording {
  name: string;
  sessionId: number | null;
  pids: number[];
  isDemo: boolean;
}

export interface SaveQueueState {
  pending: readonly PendingRecording[];
  /** Why the first pending recording could not be saved. */
  error: CommandError | null;
  saving: boolean;
}

/**
 * Saves recordings one after another, in order. A recording leaves the queue only when its save
 * succeeded; a failure stops the queue with its error until `retry`, and is told through
 * `onFailed` also when no page shows the queue.
 */
export class SaveQueue {
  private pending: PendingRecording[] = [];
  private error: CommandError | null = null;
  private saving = false;

  constructor(
    private readonly save: (recording: PendingRecording) => Promise<unknown>,
    private readonly onSaved: (recording: PendingRecording) => void,
    private readonly onChange: (state: SaveQueueState) => void,
    private readonly onFailed: (recording: PendingRecording, error: CommandError) => void = () => {},
  ) {}

  add(recording: PendingRecording): Promise<void> {
    this.pending.push(recording);
    return this.flush();
  }

  retry(): Promise<void> {
    return this.flush();
  }

  private emit(): void {
    this.onChange({ pending: [...this.pending], error: this.error, saving: this.saving });
  }

  private async flush(): Promise<void> {
    if (this.saving) return;
    this.saving = true;
    this.emit();
    while (this.pending.length > 0) {
      const next = this.pending[0];
      try {
        await this.save(next);
      } catch (e) {
        this.error = toCommandError(e);
        this.onFailed(next, this.error);
        break;
      }
      // The last failure stays shown until the recording it concerned is saved.
      this.error = null;
      this.pending.shift();
      this.onSaved(next);
    }
    this.saving = false;
    this.emit();
  }
}
