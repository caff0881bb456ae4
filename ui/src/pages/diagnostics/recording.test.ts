import { describe, expect, it, vi } from "vitest";
import type { CommandError } from "../../frame/commandError";
import type { Sample } from "./live";
import {
  MAX_RECORDING_BYTES,
  parseRecordingData,
  RecordingBuffer,
  recordingDataText,
  SaveQueue,
  type PendingRecording,
  type SaveQueueState,
} from "./recording";

const sample = (t: number): Sample => ({ t, p12: 812.25 });
const sampleBytes = JSON.stringify(sample(1000)).length;
// The widest envelope: eight three-digit PIDs and "false".
const envelope = recordingDataText([255, 255, 255, 255, 255, 255, 255, 255], [], false).length;

describe("recording data", () => {
  it("is compact JSON of the PIDs, the samples and the DEMO mark, and reads back", () => {
    const text = recordingDataText([12, 5], [{ t: 1, p12: 800 }], true);
    expect(text).toBe('{"pids":[12,5],"samples":[{"t":1,"p12":800}],"is_demo":true}');
    expect(parseRecordingData(text)).toEqual({ pids: [12, 5], samples: [{ t: 1, p12: 800 }], is_demo: true });
  });

  it.each([
    ["not JSON", "{"],
    ["no samples", '{"pids":[12]}'],
    ["a sample without a time", '{"pids":[12],"samples":[{"p12":1}]}'],
    ["a text value", '{"pids":[12],"samples":[{"t":1,"p12":"x"}]}'],
    ["no text at all", null],
  ])("refuses %s as invalid_input", (_, text) => {
    expect(() => parseRecordingData(text)).toThrow(expect.objectContaining({ code: "invalid_input" }));
  });
});

describe("the recording's size rule", () => {
  it.each([
    // limit, samples appended, samples left in the buffer when the first recording was cut (or null)
    ["the data text exactly at the limit stays one recording", envelope + 3 * sampleBytes + 2, 3, null],
    ["one byte short of the third sample cuts before it", envelope + 3 * sampleBytes + 1, 3, 2],
    ["a first sample is always taken", envelope, 1, null],
  ])("%s", (_, limit, appended, cutAt) => {
    const buffer = new RecordingBuffer(1000, limit);
    const cuts = [];
    for (let i = 0; i < appended; i++) {
      const cut = buffer.append(sample(1000 + i));
      if (cut) cuts.push(cut);
    }
    if (cutAt === null) {
      expect(cuts).toEqual([]);
      expect(buffer.count).toBe(appended);
      return;
    }
    expect(cuts).toHaveLength(1);
    expect(cuts[0].samples).toHaveLength(cutAt);
    expect(cuts[0]).toMatchObject({ startedAt: 1000, endedAt: 1000 + cutAt });
    expect(buffer.count).toBe(appended - cutAt);
    expect(buffer.take(5000)).toMatchObject({ startedAt: 1000 + cutAt, endedAt: 5000 });
  });

  it("never lets a saved data text pass what the host accepts", () => {
    const limit = 2000;
    const buffer = new RecordingBuffer(0, limit);
    const saved = [];
    for (let t = 0; t < 200; t++) {
      const cut = buffer.append({ t, p12: 812.25 + t, p5: 88, p66: 13.912 });
      if (cut) saved.push(cut);
    }
    saved.push(buffer.take(200));
    expect(saved.length).toBeGreaterThan(2);
    expect(saved.flatMap((r) => r.samples.map((s) => s.t))).toEqual([...Array(200).keys()]);
    const pids = [255, 255, 255, 255, 255, 255, 255, 255];
    for (const r of saved) expect(recordingDataText(pids, r.samples, false).length).toBeLessThanOrEqual(limit);
  });

  it("uses the host's limit by default", () => {
    expect(MAX_RECORDING_BYTES).toBe(20971520);
    expect(new RecordingBuffer(0).sizeWith(sample(1000))).toBe(envelope + sampleBytes);
  });
});

describe("saving recordings", () => {
  const recording = (name: string): PendingRecording => ({
    name,
    sessionId: 3,
    startedAt: 1,
    endedAt: 2,
    pids: [12],
    samples: [sample(1)],
    isDemo: true,
  });

  function queueWith(save: (r: PendingRecording) => Promise<unknown>) {
    const saved: string[] = [];
    const failed: string[] = [];
    const states: SaveQueueState[] = [];
    const queue = new SaveQueue(
      save,
      (r) => saved.push(r.name),
      (s) => states.push(s),
      (r, error) => failed.push(`${r.name}: ${error.code}`),
    );
    return { queue, saved, failed, last: () => states[states.length - 1] };
  }

  it("keeps a recording whose save failed, with the error, until a second save succeeds", async () => {
    const refusal: CommandError = { code: "db_error", message: "disk I/O error" };
    const save = vi.fn().mockRejectedValueOnce(refusal).mockResolvedValue(7);
    const { queue, saved, failed, last } = queueWith(save);

    await queue.add(recording("A"));
    expect(saved).toEqual([]);
    // Told at once, also to a technician who has left the page that shows the queue.
    expect(failed).toEqual(["A: db_error"]);
    expect(last()).toMatchObject({ error: refusal, saving: false });
    expect(last().pending.map((r) => r.samples)).toEqual([[sample(1)]]);

    const retried = queue.retry();
    // While the second save is on its way the failure stays shown beside the pending recording.
    expect(last()).toMatchObject({ error: refusal, saving: true });
    expect(last().pending).toHaveLength(1);
    await retried;
    expect(saved).toEqual(["A"]);
    expect(last()).toEqual({ pending: [], error: null, saving: false });
    expect(save).toHaveBeenCalledTimes(2);
    expect(failed).toEqual(["A: db_error"]);
  });

  it("saves in order and keeps the later recordings behind a failed one", async () => {
    let fail = true;
    const { queue, saved, last } = queueWith(async (r) => {
      if (r.name === "A" && fail) throw "database is locked";
    });
    await queue.add(recording("A"));
    await queue.add(recording("B"));
    expect(last().pending.map((r) => r.name)).toEqual(["A", "B"]);
    expect(last().error).toEqual({ code: "internal_error", message: "database is locked" });
    fail = false;
    await queue.retry();
    expect(saved).toEqual(["A", "B"]);
  });
});
