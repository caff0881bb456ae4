import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../components/Button";
import { Callout, Field } from "../components/Layout";
import { Modal } from "../components/Modal";
import { core } from "../frame/commands";
import { toCommandError, type CommandError } from "../frame/commandError";
import { ErrorBox } from "../frame/ErrorBox";
import { isAbsolutePath, usePathPrompt } from "../frame/files";

/**
 * The browser host has no file dialogs: this asks for the absolute path of the file to save or
 * open instead. Like the window's save dialog, it asks before a save replaces what is there.
 */
export function PathPrompt() {
  const { t } = useTranslation();
  const request = usePathPrompt((s) => s.request);
  const answer = usePathPrompt((s) => s.answer);
  const [path, setPath] = useState("");
  const [touched, setTouched] = useState(false);
  // The path that exists and waits for the technician's word to be replaced.
  const [replacing, setReplacing] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  useEffect(() => {
    setPath("");
    setTouched(false);
    setReplacing(null);
    setChecking(false);
    setError(null);
  }, [request]);
  if (!request) return null;
  const chosen = path.trim();
  const valid = isAbsolutePath(chosen);
  const submit = async () => {
    setTouched(true);
    if (!valid || checking) return;
    if (request.mode === "open") return answer(chosen);
    setError(null);
    setChecking(true);
    try {
      if (await core.path_exists({ path: chosen })) setReplacing(chosen);
      else answer(chosen);
    } catch (e) {
      setError(toCommandError(e));
    } finally {
      setChecking(false);
    }
  };
  const pattern = request.filter.extensions.map((e) => `*.${e}`).join(", ");
  const title = t(request.mode === "save" ? "common.save" : "common.open");
  const footer =
    replacing !== null ? (
      <>
        <Button variant="ghost" label={t("path_prompt.other_path")} onClick={() => setReplacing(null)} />
        <Button variant="danger" label={t("path_prompt.replace")} onClick={() => answer(replacing)} />
      </>
    ) : (
      <>
        <Button variant="ghost" label={t("common.cancel")} onClick={() => answer(null)} />
        <Button type="submit" variant="primary" label={title} disabled={chosen === ""} loading={checking} />
      </>
    );
  return (
    <Modal open title={title} onClose={() => answer(null)} onSubmit={() => void submit()} footer={footer}>
      {replacing !== null ? (
        <Callout tone="warn" title={t("path_prompt.exists_title")}>
          <div className="mono path-prompt-path" data-testid="path-prompt-existing">
            {replacing}
          </div>
          <div>{t("path_prompt.exists_body")}</div>
        </Callout>
      ) : (
        <>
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
          <ErrorBox error={error} />
        </>
      )}
    </Modal>
  );
}
