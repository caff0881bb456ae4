import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/Button";
import { Field } from "../components/Layout";
import { Modal } from "../components/Modal";
import { isAbsolutePath, usePathPrompt } from "../frame/files";

/**
 * The browser host has no file dialogs: this asks for the absolute path of the file to save or
 * open instead.
 */
export function PathPrompt() {
  const { t } = useTranslation();
  const request = usePathPrompt((s) => s.request);
  const answer = usePathPrompt((s) => s.answer);
  const [path, setPath] = useState("");
  const [touched, setTouched] = useState(false);
  useEffect(() => {
    setPath("");
    setTouched(false);
  }, [request]);
  if (!request) return null;
  const valid = isAbsolutePath(path.trim());
  const submit = () => {
    setTouched(true);
    if (valid) answer(path.trim());
  };
  const pattern = request.filter.extensions.map((e) => `*.${e}`).join(", ");
  return (
    <Modal
      open
      title={t(request.mode === "save" ? "common.save" : "common.open")}
      onClose={() => answer(null)}
      footer={
        <>
          <Button variant="ghost" label={t("common.cancel")} onClick={() => answer(null)} />
          <Button
            variant="primary"
            label={t(request.mode === "save" ? "common.save" : "common.open")}
            disabled={path.trim() === ""}
            onClick={submit}
          />
        </>
      }
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <Field label={`${request.filter.name} (${pattern})`} hint={touched && !valid ? t("errors.invalid_path") : undefined}>
          <input
            className="input mono"
            data-testid="path-prompt-input"
            autoFocus
            value={path}
            placeholder={`/…/${request.defaultName || pattern}`}
            onChange={(e) => setPath(e.target.value)}
          />
        </Field>
      </form>
    </Modal>
  );
}
