// The long-coding page's state and actions: the unit, the coding read from it and the proposal
// being edited with its history, and the read, write, profile, export, clipboard and import runs.
import { useTranslation } from "react-i18next";
import { core } from "../../frame/commands";
import { toCommandError, type CommandError } from "../../frame/commandError";
import { openFileWithDialog, saveFileWithDialog } from "../../frame/files";
import { useAppStore } from "../../frame/store";
import type { ReadCodingResult } from "../../frame/types";
import { useAction, useKeptAction, useKeptState } from "../../frame/useAction";
import { keepsUnitReads, lastError, readKept, setKept, unitWritten } from "../../frame/work";
import { DROPPED, landFor, newChoice, type Choice } from "../../frame/choice";
import { hasText, t as i18nT } from "../../i18n";
import { writeMayHaveChanged, type WriteReport } from "../../views/writeReport";
import { CodingHistory, codingToHex, parseCodingText, readCodingBackup, type Coding } from "./coding";
import { canWriteCoding, importedProposal, proposalFile, proposalFileName, proposalFromText } from "./longCoding";

/** What the page holds once a unit's coding has been read. */
export interface Editor {
  address: string;
  read: ReadCodingResult;
  original: number[];
  history: CodingHistory;
}

// Import failures that are coding error codes, told apart from a file that could not be read.
const codingImportFailures = new WeakSet<CommandError>();

/** An import failure that carries its coding error code as its code. */
function importFailure(code: string): CommandError {
  const failure = { code, message: code };
  codingImportFailures.add(failure);
  return failure;
}

// Clipboard failures, by the operation the browser refused: the page tells them in its own words.
const clipboardFailures = new WeakMap<CommandError, ClipboardOp>();

export type ClipboardOp = "copy" | "paste";

/** A clipboard refusal as a failure the page knows; its code is the browser's name for it. */
function clipboardFailure(op: ClipboardOp, refusal: unknown): CommandError {
  const failure = { code: refusal instanceof Error ? refusal.name : "clipboard", message: toCommandError(refusal).message };
  clipboardFailures.set(failure, op);
  return failure;
}

/** Reads a unit's coding; a coding text that does not parse fails the read like a command error. */
async function readCoding(address: string): Promise<{ read: ReadCodingResult; coding: number[] }> {
  const read = await core.vag_read_coding({ address });
  const coding = parseCodingText(read.coding);
  if (!coding.ok) {
    const failure: CommandError = { code: coding.code, message: i18nT(`coding_errors.${coding.code}`) };
    throw failure;
  }
  return { read, coding: coding.value };
}

// Where the page keeps its unit and what it read from it, beside the app store.
const KEPT = {
  /** The unit chosen, as a choice: what is read or written for an earlier one lands nowhere. */
  unit: "long_coding/unit",
  editor: "long_coding/editor",
  proposal: "long_coding/proposal",
  text: "long_coding/text",
  textError: "long_coding/text_error",
  byte: "long_coding/byte",
  report: "long_coding/report",
  /** The unit whose coding was dropped because another page wrote it. */
  writtenElsewhere: "long_coding/written_elsewhere",
} as const;

/** The name this page writes and keeps unit reads under. */
const KEEPER = "long_coding";

// A coding written from another page is no longer the one this editor was started from: the
// editor goes, and the page says why, so the technician reads the unit again before changing it.
keepsUnitReads(KEEPER, (unit) => {
  if (readKept<Editor | null>(KEPT.editor, null)?.address !== unit) return;
  setKept(KEPT.editor, null, null);
  setKept(KEPT.proposal, null, null);
  setKept(KEPT.text, "", "");
  setKept(KEPT.textError, null, null);
  setKept(KEPT.report, null, null);
  setKept(KEPT.writtenElsewhere, unit, null);
});

export function useLongCoding() {
  const { t } = useTranslation();
  const log = useAppStore((s) => s.log);

  // The unit, the coding being edited and a read or write in flight are kept beside the app
  // store: a write goes on when the page is left, and the editor is there again on return.
  const [unitChoice, setUnitChoice, chosenUnit] = useKeptState<Choice<string> | null>(KEPT.unit, null);
  const address = unitChoice?.key ?? null;
  const [editor, setEditor] = useKeptState<Editor | null>(KEPT.editor, null);
  const [proposal, setProposal] = useKeptState<number[] | null>(KEPT.proposal, null);
  const [text, setText] = useKeptState(KEPT.text, "");
  const [textError, setTextError] = useKeptState<string | null>(KEPT.textError, null);
  const [selectedByte, setSelectedByte] = useKeptState(KEPT.byte, 0);
  const [report, setReport] = useKeptState<WriteReport | null>(KEPT.report, null);
  const [writtenElsewhere, setWrittenElsewhere] = useKeptState<string | null>(KEPT.writtenElsewhere, null);
  /**
   * Runs `work` for the unit chosen now. Its answer, value or failure, lands only while that
   * choice stands: a unit chosen since (even the same one again) drops it (DROPPED).
   */
  const forChosenUnit = <R,>(work: () => Promise<R>) => landFor(chosenUnit, work);

  /** Starts the editor over from a coding just read. */
  const start = (unit: string, read: ReadCodingResult, coding: number[]) => {
    const history = new CodingHistory(coding);
    setEditor({ address: unit, read, original: coding, history });
    setProposal([...history.current]);
    setText(codingToHex(coding));
    setTextError(null);
    setWrittenElsewhere(null);
  };

  // After a verified write the page reads again and starts over, but keeps the report and the
  // selected byte and logs nothing: the write's own event tells what happened.
  const readAction = useKeptAction(
    "long_coding/read",
    async (unit: string, afterWrite: boolean) => {
      const answer = await forChosenUnit(() => readCoding(unit));
      if (answer === DROPPED) return;
      const { read, coding } = answer;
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
      // The write is told in the event log and to the other pages whatever is chosen meanwhile;
      // its report and the re-read land only while the unit stays chosen.
      const result = await forChosenUnit(async () => {
        const written = await core.vag_write_coding({
          address: ed.address,
          original: codingToHex(ed.original),
          proposed: codingToHex(proposed),
          confirmed: true,
        });
        const status = String(written.status);
        const statusText = hasText(`write_status.${status}`) ? t(`write_status.${status}`) : status;
        log(status === "verified" ? "ok" : "error", "events.coding_write", { address: ed.address, status: statusText });
        if (writeMayHaveChanged(status)) unitWritten(ed.address, KEEPER);
        return written;
      });
      if (result === DROPPED) return;
      setReport(result);
      if (String(result.status) === "verified") await readAction.run(ed.address, true);
    },
    { busy: "busy.coding_write" },
  );

  const profileAction = useAction(async (ed: Editor, coding: Coding, name: string) => {
    await core.backup_save_profile({
      address: ed.address,
      coding: codingToHex(coding),
      name,
      partNumber: ed.read.ident?.part_number ?? "",
      isDemo: ed.read.is_demo,
    });
    log("ok", "events.profile_saved", { name });
    return name;
  });

  const exportAction = useAction(async (ed: Editor, coding: Coding) => {
    const file = proposalFile(ed.address, ed.read.ident?.part_number ?? "", coding, ed.read.is_demo, new Date());
    const path = await saveFileWithDialog(proposalFileName(ed.address), file, { ext: "json", label: "JSON" });
    if (path !== null) log("ok", "events.exported", { path });
  });

  // The browser may refuse the clipboard (no permission, no secure page): the keyboard still works.
  const clipboardAction = useAction(async (op: ClipboardOp, coding: Coding) => {
    let pasted: string;
    try {
      if (op === "copy") return await navigator.clipboard.writeText(codingToHex(coding));
      pasted = await navigator.clipboard.readText();
    } catch (e) {
      throw clipboardFailure(op, e);
    }
    typeProposal(pasted);
  });

  const choose = (next: string) => {
    setUnitChoice(newChoice(next));
    setEditor(null);
    setProposal(null);
    setText("");
    setTextError(null);
    setReport(null);
    setWrittenElsewhere(null);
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
    const file = await forChosenUnit(async () => {
      const path = await openFileWithDialog(["json"], "KARVELO coding");
      return path === null ? null : { path, text: await core.import_read_file({ path }) };
    });
    if (file === DROPPED || file === null) return;
    const { path } = file;
    const backup = readCodingBackup(file.text);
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
  const clipboardOp = failure !== null ? clipboardFailures.get(failure) ?? null : null;
  const clipboardError = clipboardOp !== null && failure !== null ? { op: clipboardOp, failure } : null;
  const pageError = importError === null && clipboardError === null ? failure : null;
  // While the unit is read or written, nothing else may change the editor or reach the unit: a
  // read answering after a write would replace the write's report with an older coding.
  const working = readAction.loading || writeAction.loading;

  return {
    address,
    editor,
    proposal,
    text,
    textError,
    selectedByte,
    setSelectedByte,
    report,
    readAction,
    writeAction,
    profileAction,
    exportAction,
    clipboardAction,
    importAction,
    choose,
    apply,
    showCurrent,
    typeProposal,
    differs,
    writable,
    importError,
    clipboardError,
    pageError,
    working,
    writtenElsewhere,
  };
}
