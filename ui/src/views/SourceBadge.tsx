import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { hasText } from "../i18n";
import { sourceBadge } from "./vehicleRecord";

/** Where a vehicle field's value came from, or "unavailable" when the field has no value. */
export function SourceBadge({ source, hasValue = true }: { source?: string; hasValue?: boolean }) {
  const { t } = useTranslation();
  const { tone, key } = sourceBadge(source, hasValue);
  // A source this program does not know (an imported record, say) is shown as it is stored.
  return <Badge tone={tone}>{hasText(key) ? t(key) : source}</Badge>;
}
