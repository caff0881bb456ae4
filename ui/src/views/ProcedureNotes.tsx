import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { Callout } from "../components/Layout";
import { hasText } from "../i18n";
import { reasonKey, riskTone } from "./procedure";
import "./ProcedureNotes.css";

/**
 * A translator for catalogue ids (service names, conditions, steps): an id this interface has no
 * text for is shown as the id itself rather than as a raw key.
 */
export function useCatalogueText(): (key: string, id: string) => string {
  const { t } = useTranslation();
  return (key, id) => (hasText(key) ? t(key) : id);
}

export function RiskBadge({ risk }: { risk: string }) {
  const text = useCatalogueText();
  return <Badge tone={riskTone(risk)}>{text(`risk.${risk}`, risk)}</Badge>;
}

/** The reasons why an entry cannot run; a code without a text is shown as the code itself. */
export function ReasonList({ reasons, className }: { reasons: readonly string[]; className?: string }) {
  const text = useCatalogueText();
  return (
    <ul className={className ? `reason-list ${className}` : "reason-list"}>
      {reasons.map((code) => (
        <li key={code}>{text(reasonKey(code), code)}</li>
      ))}
    </ul>
  );
}

export function DemoBadge() {
  return <Badge tone="warn">DEMO</Badge>;
}

export function NotExecutableCallout({ reasons }: { reasons: readonly string[] }) {
  const { t } = useTranslation();
  return (
    <Callout tone="warn" title={t("one_click.not_executable")}>
      <ReasonList reasons={reasons} />
    </Callout>
  );
}
