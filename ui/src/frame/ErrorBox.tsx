import { useTranslation } from "react-i18next";
import { Callout } from "../components/Layout";
import type { CommandError } from "./commandError";
import { errorText } from "./errorText";

/** A command failure next to the action that failed: the sentence, then the technical detail. */
export function ErrorBox({ error }: { error: CommandError | null | undefined }) {
  // Re-render on a language change: errorText reads the current language.
  useTranslation();
  if (!error) return null;
  return (
    <Callout tone="err" title={errorText(error)}>
      <TechnicalDetail text={`${error.code} — ${error.message}`} />
    </Callout>
  );
}

/** The failure as the host told it, under the sentence that explains it. */
export function TechnicalDetail({ text }: { text: string }) {
  const { t } = useTranslation();
  return (
    <div className="error-technical mono">
      {t("common.technical")}: {text}
    </div>
  );
}
