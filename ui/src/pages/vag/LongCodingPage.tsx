import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ClipboardCopy, ClipboardPaste, Download, Redo2, RotateCcw, Save, Undo2, Upload } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, PageHeader } from "../../components/Layout";
import { hex2 } from "../../format/format";
import { ErrorBox, TechnicalDetail } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { hasText } from "../../i18n";
import { IdentityView } from "../../views/IdentityView";
import { ModuleList } from "../../views/ModuleList";
import { WriteReportView } from "../../views/WriteReportView";
import { ByteEditor } from "./ByteEditor";
import { codingToHex, diffCoding, setCodingBit, setCodingByte, type Coding } from "./coding";
import { ProfileDialog, WriteConfirmDialog } from "./LongCodingDialogs";
import { byteBits, changedBitsText, writeRequestBytes } from "./longCoding";
import { useLongCoding } from "./useLongCoding";
import "./coding.css";

/** The text of a coding error code, or the code itself when it has none. */
function codingErrorText(t: (key: string) => string, code: string): string {
  return hasText(`coding_errors.${code}`) ? t(`coding_errors.${code}`) : code;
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
  const isDemoConnection = useAppStore((s) => s.connection?.info.is_demo ?? false);
  const coding = useLongCoding();
  const { address, editor, proposal, text, textError, selectedByte, setSelectedByte, report } = coding;
  const { readAction, writeAction, profileAction, exportAction, clipboardAction, importAction } = coding;
  const { choose, apply, showCurrent, typeProposal, differs, writable, importError, clipboardError, pageError } = coding;
  const { working, writtenElsewhere } = coding;
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [profileOpen, setProfileOpen] = useState(false);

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
              <Button
                variant="primary"
                label={t("long_coding.read")}
                loading={readAction.loading}
                disabled={working}
                onClick={() => void readAction.run(address, false)}
              />
              {editor && proposal && (
                <>
                  <Button icon={<Undo2 size={15} />} label={t("long_coding.undo")} disabled={working || !editor.history.canUndo} onClick={() => editor.history.undo() && showCurrent(editor.history)} />
                  <Button icon={<Redo2 size={15} />} label={t("long_coding.redo")} disabled={working || !editor.history.canRedo} onClick={() => editor.history.redo() && showCurrent(editor.history)} />
                  <Button icon={<RotateCcw size={15} />} label={t("long_coding.revert")} disabled={working || !differs} onClick={() => apply(editor.original)} />
                  <Button icon={<ClipboardCopy size={15} />} label={t("long_coding.copy")} onClick={() => void clipboardAction.run("copy", proposal)} />
                  <Button icon={<ClipboardPaste size={15} />} label={t("long_coding.paste")} disabled={working} onClick={() => void clipboardAction.run("paste", proposal)} />
                  <Button
                    icon={<Save size={15} />}
                    label={t("long_coding.save_profile")}
                    loading={profileAction.loading}
                    onClick={() => setProfileOpen(true)}
                  />
                  <Button icon={<Download size={15} />} label={t("long_coding.export")} loading={exportAction.loading} onClick={() => void exportAction.run(editor, proposal)} />
                  <Button icon={<Upload size={15} />} label={t("long_coding.import")} loading={importAction.loading} disabled={working} onClick={() => void importAction.run(editor)} />
                </>
              )}
            </div>
            <ErrorBox error={pageError} />
            {importError !== null && <Callout tone="err" title={codingErrorText(t, importError)} />}
            {clipboardError !== null && (
              <Callout tone="err" title={t(`long_coding.${clipboardError.op}_failed`)}>
                <TechnicalDetail text={`${clipboardError.failure.code} — ${clipboardError.failure.message}`} />
              </Callout>
            )}
            {writtenElsewhere === address && editor === null && (
              <Callout tone="warn" title={t("long_coding.written_elsewhere", { address })} />
            )}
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
                    locked={working}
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
                      readOnly={working}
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
                        disabled={readAction.loading || !differs || !writable || textError !== null}
                        onClick={() => setConfirmOpen(true)}
                      />
                    </div>
                    {report && <WriteReportView report={report} />}
                  </Card>
                </div>
              </div>
            )}
            {editor && proposal && (
              <WriteConfirmDialog
                open={confirmOpen}
                address={editor.address}
                original={editor.original}
                proposal={proposal}
                onCancel={() => setConfirmOpen(false)}
                onConfirm={() => {
                  setConfirmOpen(false);
                  void writeAction.run(editor, proposal);
                }}
              />
            )}
            <ProfileDialog
              open={profileOpen && editor !== null}
              onClose={() => setProfileOpen(false)}
              onSave={async (name) => {
                // The dialog stays open with the name until the profile is saved.
                if (!editor || !proposal) return;
                if ((await profileAction.run(editor, proposal, name)) !== null) setProfileOpen(false);
              }}
              loading={profileAction.loading}
              error={profileAction.error}
            />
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
