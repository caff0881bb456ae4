// The stored live recordings: play one back on the page, or export its samples as CSV.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/Button";
import { Modal } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { useAction, useChoice } from "../../frame/useAction";
import { parseRecordingData, type RecordingData } from "./recording";
import type { RecordingRow } from "../../frame/types";

export interface RecordingsDialogProps {
  open: boolean;
  onClose: () => void;
  onPlay: (name: string, data: RecordingData) => void;
  /** Writes the recording's CSV; resolves when written or cancelled. */
  onCsv: (data: RecordingData) => Promise<unknown>;
}

async function loadRecording(id: number): Promise<RecordingData> {
  const row = await core.recording_get({ id });
  return parseRecordingData(row?.data);
}

/** What the dialog loads a recording for: play it back, or write its CSV. */
type Use = "play" | "csv";

/** The recording asked for last and what for. */
interface Asked {
  row: RecordingRow;
  use: Use;
}

export function RecordingsDialog({ open, onClose, onPlay, onCsv }: RecordingsDialogProps) {
  const { t } = useTranslation();
  const list = useAction(() => core.recordings_list());
  // The recording pressed last is the one played or written: a recording still loading for an
  // earlier press, or for a dialog closed since, is dropped when it arrives.
  const recording = useChoice((asked: Asked) => loadRecording(asked.row.id));
  const csv = useAction(onCsv);
  const take = async (row: RecordingRow, use: Use) => {
    const data = await recording.choose({ row, use });
    if (data === null) return;
    if (use === "csv") {
      void csv.run(data);
      return;
    }
    onPlay(row.name, data);
    onClose();
  };

  const { run: runList } = list;
  const { drop } = recording;
  const { setError: setCsvError } = csv;
  useEffect(() => {
    // Closing chooses no recording; each opening fetches the list anew, without an earlier opening's errors.
    drop();
    if (!open) return;
    setCsvError(null);
    void runList();
  }, [open, runList, drop, setCsvError]);

  const asked = recording.chosen;
  const busy = (row: RecordingRow, use: Use) =>
    asked !== null && asked.row.id === row.id && asked.use === use && (recording.loading || (use === "csv" && csv.loading));
  const rows = list.data ?? [];
  return (
    <Modal open={open} wide title={t("live.recordings")} onClose={onClose}>
      <ErrorBox error={lastError(list, recording, csv)} />
      {list.loading && rows.length === 0 && <div className="muted">{t("common.loading")}</div>}
      {!list.loading && !list.error && rows.length === 0 && <div className="muted">{t("live.no_recordings")}</div>}
      {rows.length > 0 && (
        <table className="data-table" data-testid="recordings-table">
          <tbody>
            {rows.map((row) => (
              <tr key={row.id}>
                <td>{row.name}</td>
                <td className="live-recording-actions">
                  <Button size="sm" variant="primary" label={t("live.play")} loading={busy(row, "play")} onClick={() => void take(row, "play")} />
                  <Button size="sm" label="CSV" loading={busy(row, "csv")} onClick={() => void take(row, "csv")} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Modal>
  );
}
