import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { Card } from "../components/Layout";
import { core } from "../frame/commands";
import { ErrorBox } from "../frame/ErrorBox";
import { useAppStore } from "../frame/store";
import { useLoadedAction } from "../frame/useAction";
import { formatDateTime, MISSING } from "../format/format";
import { isEarlierScan, scannedUnit } from "./scan";

/** The catalogue's control units to choose from, marked with what the last scan found. */
export function ModuleList({ selected, onSelect }: { selected: string | null; onSelect: (address: string) => void }) {
  const { t } = useTranslation();
  const lastScan = useAppStore((s) => s.lastScan);
  const lastScanFrom = useAppStore((s) => s.lastScanFrom);
  const connection = useAppStore((s) => s.connection);
  const lang = useAppStore((s) => s.lang);
  // Marks of an earlier connection's scan stay, in the neutral tone and told as of their time.
  const earlier = lastScan !== null && isEarlierScan(lastScanFrom, connection);
  const earlierNote = earlier ? t("scan.earlier_marks", { time: formatDateTime(lastScanFrom?.at, lang) }) : undefined;
  const modules = useLoadedAction(() => core.vag_modules());
  return (
    <Card title={t("ecu.modules")} flush>
      <ErrorBox error={modules.error} />
      {modules.loading && !modules.data && <div className="module-list-note muted">{t("common.loading")}</div>}
      {earlier && (
        <div className="module-list-note muted" data-testid="modules-earlier-scan">
          {earlierNote}
        </div>
      )}
      <ul className="module-list">
        {(modules.data ?? []).map((unit) => {
          const name = t(`modules.${unit.key}`);
          const scanned = scannedUnit(lastScan, unit.address);
          return (
            <li key={unit.address}>
              <button
                type="button"
                className={unit.address === selected ? "module-row selected" : "module-row"}
                aria-pressed={unit.address === selected}
                onClick={() => onSelect(unit.address)}
              >
                <span className="mono muted module-address">{unit.address}</span>
                <span className="module-name" title={name}>
                  {name}
                </span>
                {scanned &&
                  (scanned.ident.responded ? (
                    <Badge tone={earlier ? "neutral" : "ok"} title={earlierNote}>
                      {t("scan.ok")}
                    </Badge>
                  ) : (
                    <Badge title={earlierNote}>{MISSING}</Badge>
                  ))}
              </button>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}
