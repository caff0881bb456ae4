import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ClipboardCopy, ClipboardPaste, Download, Redo2, RotateCcw, Save, Undo2, Upload } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, Field, PageHeader } from "../../components/Layout";
import { ConfirmDialog, Modal } from "../../components/Modal";
import { hex2 } from "../../format/format";
import { callCommand } from "../../frame/callCommand";
import { ErrorBox } from "../../frame/ErrorBox";
import { openFileWithDialog, saveFileWithDialog } from "../../frame/files";
import { useAppStore } from "../../frame/store";
import { useAction, useKeptAction, useKeptState } from "../../frame/useAction";
import { lastError } from "../../frame/work";
import { hasText, t as i18nT } from "../../i18n";
import type { CommandError } from "../../frame/commandError";
import { nameRefusal, PROFILE_NAME_BYTES } from "../../frame/limits";
import { IdentityView } from "../../views/IdentityView";
import { ModuleList } from "../../views/ModuleList";
import { WriteReportView } from "../../views/WriteReportView";
import type { WriteReport } from "../../views/writeReport";
import { ByteEditor } from "./ByteEditor";
import {
  CodingHistory,
  codingToHex,
  diffCoding,
  parseCodingText,
  readCodingBackup,
  setCodingBit,
  setCodingByte,
  type Coding,
} from "./coding";
import {
  byteBits,
  canWriteCoding,
  changedBitsText,
  importedProposal,
  proposalFile,
  proposalFileName,
  proposalFromText,
  writeRequestBytes,
  type ReadCodingResult,
} from "./longCoding";
import "./coding.css";

/** What the page holds once a unit's coding has been read. */
interface Editor {
  address: string;
  read: ReadCodingResult;
  original: number[];
  history: CodingHistory;
}

/** The text of a coding error code, or the code itself when it has none. */
function codingErrorText(t: (key: string) => string, code: string): string {
  return hasText(`coding_errors.${code}`) ? t(`coding_errors.${code}`) : code;
}

// Import failures that are coding error codes, told apart from a file that could not be read.
const codingImportFailures = new WeakSet<CommandError>();

/** An import failure that carries its coding error code as its code. */
function importFailure(code: string): CommandError {
  const failure = { code, message: code };
  codingImportFailures.add(failure);
  return failure;
}

/** Reads a unit's coding; a coding text that does not parse fails the read like a command error. */
async function readCoding(address: string): Promise<{ read: ReadCodingResult; coding: number[] }> {
  const read = await callCommand<ReadCodingResult>("vag_read_coding", { address });
  const coding = parseCodingText(read.coding);
  if (!coding.ok) {
    const failure: CommandError = { code: coding.code, message: i18nT(`coding_errors.${coding.code}`) };
    throw failure;
  }
  return { read, coding: coding.value };
}

export function LongCodingPage() {
  const { t } = useTranslation();
  return (
    <div className="page long-coding-page">
      <PageHeader title={t("nav.long_coding")} subtitle={t("long_coding.subtitle")} />
      <CapabilityGuard capability="uds_read">
        <LongCodingBody />
      </CapabilityGuard>
    </div>
  );
}

function LongCodingBody() {
  const { t } = useTranslation();
  const log = useAppStore((s) => s.log);
  const isDemoConnection = useAppStore((s) => s.connection?.info.is_demo ?? false);

  // The unit, the coding being edited and a read or write in flight are kept beside the app
  // store: a write goes on when the page is left, and the editor is there again on return.
  const [address, setAddress, chosenAddress] = useKeptState<string | null>("long_coding/address", null);
  const [editor, setEditor] = useKeptState<Editor | null>("long_coding/editor", null);
  const [proposal, setProposal] = useKeptState<number[] | null>("long_coding/proposal", null);
  const [text, setText] = useKeptState("long_coding/text", "");
  const [textError, setTextError] = useKeptState<string | null>("long_coding/text_error", null);
  const [selectedByte, setSelectedByte] = useKeptState("long_coding/byte", 0);
  const [report, setReport] = useKeptState<WriteReport | null>("long_coding/report", null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [profileOpen, setProfileOpen] = useState(false);
  const [profileName, setProfileName] = useState("");
  // The unit chosen now, for results that arrive after another unit was chosen.
  const isChosen = (unit: string) => chosenAddress() === unit;

  /** Starts the editor over from a coding just read. */
  const start = (unit: string, read: ReadCodingResult, coding: number[]) => {
    const history = new CodingHistory(coding);
    setEditor({ address: unit, read, original: coding, history });
    setProposal([...history.current]);
    setText(codingToHex(coding));
    setTextError(null);
  };

  // After a verified write the page reads again and starts over, but keeps the report and the
  // selected byte and logs nothing: the write's own event tells what happened.
  const readAction = useKeptAction(
    "long_coding/read",
    async (unit: string, afterWrite: boolean) => {
      const { read, coding } = await readCoding(unit);
      if (!isChosen(unit)) return;
      start(unit, read, coding);
      if (afterWrite) return;
      setSelectedByte(0);
      setReport(null);
      log("info", "events.coding_read", { address: unit, backup: read.backup_id });
    },
    { busy: "busy.coding_read" },
  );

  const writeAction = useKeptAction(
    "long_coding/write",
    async (ed: Editor, proposed: Coding) => {
      const result = await callCommand<WriteReport>("vag_write_coding", {
        address: ed.address,
        original: codingToHex(ed.original),
        proposed: codingToHex(proposed),
        confirmed: true,
      });
      const status = String(result.status);
      const statusText = hasText(`write_status.${status}`) ? t(`write_status.${status}`) : status;
      log(status === "verified" ? "ok" : "error", "events.coding_write", { address: ed.address, status: statusText });
      if (!isChosen(ed.address)) return;
      setReport(result);
      if (status === "verified") await readAction.run(ed.address, true);
    },
    { busy: "busy.coding_write" },
  );

  const profileAction = useAction(async (ed: Editor, coding: Coding, name: string) => {
    await callCommand("backup_save_profile", {
      address: ed.address,
      coding: codingToHex(coding),
      name,
      partNumber: ed.read.ident?.part_number ?? "",
      isDemo: ed.read.is_demo,
    });
    log("ok", "events.profile_saved", { name });
    return name;
  });
  const profileRefusal = nameRefusal(profileName.trim(), PROFILE_NAME_BYTES);

  const exportAction = useAction(async (ed: Editor, coding: Coding) => {
    const file = proposalFile(ed.address, ed.read.ident?.part_number ?? "", coding, ed.read.is_demo, new Date());
    const path = await saveFileWithDialog(proposalFileName(ed.address), file, { ext: "json", label: "JSON" });
    if (path !== null) log("ok", "events.exported", { path });
  });

  const clipboardAction = useAction(async (op: "copy" | "paste", coding: Coding) => {
    if (op === "copy") await navigator.clipboard.writeText(codingToHex(coding));
    else typeProposal(await navigator.clipboard.readText());
  });

  const choose = (unit: string) => {
    setAddress(unit);
    setEditor(null);
    setProposal(null);
    setText("");
    setTextError(null);
    setReport(null);
    for (const action of [readAction, writeAction, profileAction, exportAction, clipboardAction, importAction]) {
      action.setError(null);
    }
  };

  /** Every edit but typing: into the history, then shown as the proposal and its text. */
  const apply = (coding: Coding) => {
    if (!editor) return;
    editor.history.push(coding);
    showCurrent(editor.history);
  };

  const showCurrent = (history: CodingHistory) => {
    setProposal([...history.current]);
    setText(codingToHex(history.current));
    setTextError(null);
    setReport(null);
  };

  const typeProposal = (typed: string) => {
    setText(typed);
    if (!editor) return;
    const parsed = proposalFromText(typed, editor.original.length);
    if (!parsed.ok) {
      setTextError(parsed.code);
      return;
    }
    editor.history.push(parsed.value);
    setProposal([...editor.history.current]);
    setTextError(null);
  };

  // An import failure is a coding error code, shown as its own callout; a file that could not be
  // read is a command error like any other.
  const importAction = useAction(async (ed: Editor) => {
    const path = await openFileWithDialog(["json"], "KARVELO coding");
    if (path === null) return;
    const fileText = await callCommand<string>("import_read_file", { path });
    if (!isChosen(ed.address)) return;
    const backup = readCodingBackup(fileText);
    if (!backup.ok) throw importFailure(backup.code);
    const coding = importedProposal(backup.value, ed.address, ed.original.length, ed.read.ident?.part_number ?? "");
    if (!coding.ok) throw importFailure(coding.code);
    ed.history.push(coding.value);
    showCurrent(ed.history);
    log("info", "events.backup_imported", { name: backup.value.name !== "" ? backup.value.name : path });
  });

  const differs = editor !== null && proposal !== null && codingToHex(proposal) !== codingToHex(editor.original);
  const writable = editor !== null && proposal !== null && canWriteCoding(proposal.length, editor.read.can_write_single, editor.read.can_write_multi);
  // Whatever failed last shows until the next action starts: an old export failure never sits
  // above a later import's result.
  // A profile's failure shows in its dialog, which stays open with the name.
  const failure = lastError(readAction, writeAction, exportAction, clipboardAction, importAction);
  const importError = failure !== null && codingImportFailures.has(failure) ? failure.code : null;
  const pageError = importError === null ? failure : null;

  return (
    <div className="coding-split">
      <ModuleList selected={address} onSelect={choose} />
      <div className="coding-work">
        {address === null ? (
          <Card>
            <EmptyState title={t("ecu.choose_module")} />
          </Card>
        ) : (
          <>
            <div className="coding-toolbar">
              <span className="mono coding-address">{address}</span>
              <Button variant="primary" label={t("long_coding.read")} loading={readAction.loading} onClick={() => void readAction.run(address, false)} />
              {editor && proposal && (
                <>
                  <Button icon={<Undo2 size={15} />} label={t("long_coding.undo")} disabled={!editor.history.canUndo} onClick={() => editor.history.undo() && showCurrent(editor.history)} />
                  <Button icon={<Redo2 size={15} />} label={t("long_coding.redo")} disabled={!editor.history.canRedo} onClick={() => editor.history.redo() && showCurrent(editor.history)} />
                  <Button icon={<RotateCcw size={15} />} label={t("long_coding.revert")} disabled={!differs} onClick={() => apply(editor.original)} />
                  <Button icon={<ClipboardCopy size={15} />} label={t("long_coding.copy")} onClick={() => void clipboardAction.run("copy", proposal)} />
                  <Button icon={<ClipboardPaste size={15} />} label={t("long_coding.paste")} onClick={() => void clipboardAction.run("paste", proposal)} />
                  <Button
                    icon={<Save size={15} />}
                    label={t("long_coding.save_profile")}
                    loading={profileAction.loading}
                    onClick={() => {
                      setProfileName("");
                      setProfileOpen(true);
                    }}
                  />
                  <Button icon={<Download size={15} />} label={t("long_coding.export")} loading={exportAction.loading} onClick={() => void exportAction.run(editor, proposal)} />
                  <Button icon={<Upload size={15} />} label={t("long_coding.import")} loading={importAction.loading} onClick={() => void importAction.run(editor)} />
                </>
              )}
            </div>
            <ErrorBox error={pageError} />
            {importError !== null && <Callout tone="err" title={codingErrorText(t, importError)} />}
            {editor && proposal && (
              <div className="coding-editor">
                <div className="coding-column">
                  <Card title={t("ecu.identification")}>
                    {editor.read.ident ? <IdentityView identity={editor.read.ident} /> : <span className="muted">—</span>}
                  </Card>
                  <Card title={t("long_coding.original")} actions={<Badge tone="ok">{t("long_coding.backed_up")}</Badge>}>
                    <div className="mono coding-hex" data-testid="original-coding">
                      {codingToHex(editor.original, " ")}
                    </div>
                    <div className="muted">{t("long_coding.length", { count: editor.original.length })}</div>
                  </Card>
                  <ByteEditor
                    original={editor.original}
                    proposal={proposal}
                    selected={Math.min(selectedByte, proposal.length - 1)}
                    onSelect={setSelectedByte}
                    onBit={(bit, on) => {
                      const next = setCodingBit(proposal, selectedByte, bit, on);
                      if (next.ok) apply(next.value);
                    }}
                    onByte={(value) => {
                      const next = setCodingByte(proposal, selectedByte, value);
                      if (next.ok) apply(next.value);
                    }}
                  />
                </div>
                <div className="coding-column">
                  <Card title={t("long_coding.proposed")}>
                    <textarea
                      className={textError === null ? "input mono coding-text" : "input mono coding-text invalid"}
                      aria-label={t("long_coding.proposed")}
                      aria-invalid={textError !== null}
                      spellCheck={false}
                      rows={4}
                      value={text}
                      onChange={(e) => typeProposal(e.target.value)}
                    />
                    {textError !== null && (
                      <div className="text-error" role="alert">
                        {codingErrorText(t, textError)}
                      </div>
                    )}
                  </Card>
                  <DiffCard original={editor.original} proposal={proposal} />
                  <Card title={t("long_coding.compatibility")}>
                    {writable ? (
                      <Callout tone="ok" title={t("long_coding.can_write")}>
                        {t("long_coding.can_write_body")}
                      </Callout>
                    ) : (
                      <Callout tone="warn" title={t("long_coding.cannot_write")}>
                        {t("long_coding.cannot_write_body", { bytes: writeRequestBytes(proposal.length) })}
                      </Callout>
                    )}
                    {isDemoConnection && <Callout tone="warn" title={t("long_coding.demo_note")} />}
                    <Callout tone="warn" title={t("long_coding.warning_general")} />
                    <div className="coding-apply">
                      <Button
                        variant="primary"
                        label={t("long_coding.apply")}
                        loading={writeAction.loading}
                        disabled={!differs || !writable || textError !== null}
                        onClick={() => setConfirmOpen(true)}
                      />
                    </div>
                    {report && <WriteReportView report={report} />}
                  </Card>
                </div>
              </div>
            )}
            {editor && proposal && (
              <ConfirmDialog
                open={confirmOpen}
                title={t("long_coding.confirm_title", { address: editor.address })}
                body={
                  <>
                    <p>{t("long_coding.confirm_body", { address: editor.address })}</p>
                    <div className="mono coding-change" data-testid="coding-change">
                      <div>− {codingToHex(editor.original, " ")}</div>
                      <div>
                        +{" "}
                        {proposal.map((byte, i) => (
                          <span key={i}>
                            {byte !== editor.original[i] ? <b className="changed-byte">{hex2(byte)}</b> : hex2(byte)}{" "}
                          </span>
                        ))}
                      </div>
                    </div>
                  </>
                }
                statements={[
                  t("long_coding.check_identity"),
                  t("long_coding.check_battery"),
                  t("long_coding.check_backup"),
                  t("long_coding.check_responsibility"),
                ]}
                confirmLabel={t("long_coding.write_now")}
                danger
                onCancel={() => setConfirmOpen(false)}
                onConfirm={() => {
                  setConfirmOpen(false);
                  void writeAction.run(editor, proposal);
                }}
              />
            )}
            <Modal
              open={profileOpen && editor !== null}
              title={t("long_coding.save_profile")}
              onClose={() => setProfileOpen(false)}
              onSubmit={async () => {
                // The dialog stays open with the name until the profile is saved.
                const name = profileName.trim();
                if (name === "" || profileRefusal !== null || !editor || !proposal) return;
                if ((await profileAction.run(editor, proposal, name)) !== null) setProfileOpen(false);
              }}
              footer={
                <>
                  <Button variant="ghost" label={t("common.cancel")} onClick={() => setProfileOpen(false)} />
                  <Button
                    type="submit"
                    variant="primary"
                    label={t("common.save")}
                    disabled={profileName.trim() === "" || profileRefusal !== null}
                    loading={profileAction.loading}
                  />
                </>
              }
            >
              <Field label={t("long_coding.profile_name")} hint={profileRefusal !== null ? t(profileRefusal.key, profileRefusal.params) : undefined}>
                <input
                  className="input"
                  value={profileName}
                  autoFocus
                  aria-invalid={profileRefusal !== null}
                  onChange={(e) => setProfileName(e.target.value)}
                />
              </Field>
              <ErrorBox error={profileAction.error} />
            </Modal>
          </>
        )}
      </div>
    </div>
  );
}

function DiffCard({ original, proposal }: { original: Coding; proposal: Coding }) {
  const { t } = useTranslation();
  const diff = diffCoding(original, proposal);
  const rows = diff.ok ? diff.value : [];
  return (
    <Card title={t("long_coding.diff", { count: rows.length })} flush>
      {rows.length === 0 ? (
        <div className="card-note muted">{t("long_coding.no_changes")}</div>
      ) : (
        <table className="data-table" data-testid="coding-diff">
          <thead>
            <tr>
              <th>{t("long_coding.byte")}</th>
              <th>{t("long_coding.before")}</th>
              <th>{t("long_coding.after")}</th>
              <th>{t("long_coding.changed_bits")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.index}>
                <td className="mono">{row.index}</td>
                <td className="mono">
                  {hex2(row.before)} <span className="muted">{byteBits(row.before)}</span>
                </td>
                <td className="mono diff-after">
                  {hex2(row.after)} <span className="diff-bits">{byteBits(row.after)}</span>
                </td>
                <td className="mono">{changedBitsText(row.index, row.changedMask)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Card>
  );
}
