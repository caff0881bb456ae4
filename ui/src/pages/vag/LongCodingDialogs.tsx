// The long-coding page's dialogs: the confirmation of a write, showing the change byte by byte,
// and the name of a coding profile to save.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/Button";
import { Field } from "../../components/Layout";
import { ConfirmDialog, Modal } from "../../components/Modal";
import type { CommandError } from "../../frame/commandError";
import { ErrorBox } from "../../frame/ErrorBox";
import { nameRefusal, PROFILE_NAME_BYTES } from "../../frame/limits";
import { hex2 } from "../../format/format";
import { codingToHex, type Coding } from "./coding";

export interface WriteConfirmDialogProps {
  open: boolean;
  address: string;
  original: Coding;
  proposal: Coding;
  onCancel: () => void;
  onConfirm: () => void;
}

export function WriteConfirmDialog({ open, address, original, proposal, onCancel, onConfirm }: WriteConfirmDialogProps) {
  const { t } = useTranslation();
  return (
    <ConfirmDialog
      open={open}
      title={t("long_coding.confirm_title", { address })}
      body={
        <>
          <p>{t("long_coding.confirm_body", { address })}</p>
          <div className="mono coding-change" data-testid="coding-change">
            <div>− {codingToHex(original, " ")}</div>
            <div>
              +{" "}
              {proposal.map((byte, i) => (
                <span key={i}>
                  {byte !== original[i] ? <b className="changed-byte">{hex2(byte)}</b> : hex2(byte)}{" "}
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
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

export interface ProfileDialogProps {
  open: boolean;
  onClose: () => void;
  /** Saves under the trimmed name; the page closes the dialog once the profile is saved. */
  onSave: (name: string) => Promise<void>;
  loading: boolean;
  error: CommandError | null;
}

/** Asks for a profile's name; it starts empty each time it opens. */
export function ProfileDialog({ open, onClose, onSave, loading, error }: ProfileDialogProps) {
  const { t } = useTranslation();
  const [profileName, setProfileName] = useState("");
  useEffect(() => {
    if (open) setProfileName("");
  }, [open]);
  const profileRefusal = nameRefusal(profileName.trim(), PROFILE_NAME_BYTES);
  return (
    <Modal
      open={open}
      title={t("long_coding.save_profile")}
      onClose={onClose}
      onSubmit={async () => {
        const name = profileName.trim();
        if (name === "" || profileRefusal !== null) return;
        await onSave(name);
      }}
      footer={
        <>
          <Button variant="ghost" label={t("common.cancel")} onClick={onClose} />
          <Button
            type="submit"
            variant="primary"
            label={t("common.save")}
            disabled={profileName.trim() === "" || profileRefusal !== null}
            loading={loading}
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
      <ErrorBox error={error} />
    </Modal>
  );
}
