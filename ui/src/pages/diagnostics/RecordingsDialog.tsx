// The stored live recordings: play one back on the page, or export its samples as CSV.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/Button";
import { Modal } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { useAction } from "../../frame/useAction";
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

export function RecordingsDialog({ open, onClose, onPlay, onCsv }: RecordingsDialogProps) {
  const { t } = useTranslation();
  const list = useAction(() => core.recordings_list());
  const play = useAction(async (row: RecordingRow) => {
    onPlay(row.name, await loadRecording(row.id));
    onClose();
  });
  const csv = useAction(async (row: RecordingRow) => onCsv(await loadRecording(row.id)));

  const { run: runList } = list;
  const { setError: setPlayError } = play;
  const { setError: setCsvError } = csv;
  useEffect(() => {
    if (!open) return;
    // Fetched anew every time the dialog opens; errors of an earlier opening are gone.
    setPlayError(null);
    setCsvError(null);
    void runList();
  }, [open, runList, setPlayError, setCsvError]);

  const rows = list.data ?? [];
  return (
    <Modal open={open} wide title={t("live.recordings")} onClose={onClose}>
      <ErrorBox error={lastError(list, play, csv)} />
      {list.loading && rows.length === 0 && <div className="muted">{t("common.loading")}</div>}
      {!list.loading && !list.error && rows.length === 0 && <div className="muted">{t("live.no_recordings")}</div>}
      {rows.length > 0 && (
        <table className="data-table" data-testid="recordings-table">
          <tbody>
            {rows.map((row) => (
              <tr key={row.id}>
                <td>{row.name}</td>
                <td className="live-recording-actions">
                  <Button size="sm" variant="primary" label={t("live.play")} loading={play.loading} onClick={() => void play.run(row)} />
                  <Button size="sm" label="CSV" loading={csv.loading} onClick={() => void csv.run(row)} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Modal>
  );
}
