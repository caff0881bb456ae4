import { useTranslation } from "react-i18next";
import { Badge } from "../components/Badge";
import { Card } from "../components/Layout";
import { core } from "../frame/commands";
import { ErrorBox } from "../frame/ErrorBox";
import { useAppStore } from "../frame/store";
import { useLoadedAction } from "../frame/useAction";
import { MISSING } from "../format/format";
import { scannedUnit } from "./scan";

/** The catalogue's control units to choose from, marked with what the last scan found. */
export function ModuleList({ selected, onSelect }: { selected: string | null; onSelect: (address: string) => void }) {
  const { t } = useTranslation();
  const lastScan = useAppStore((s) => s.lastScan);
  const modules = useLoadedAction(() => core.vag_modules());
  return (
    <Card title={t("ecu.modules")} flush>
      <ErrorBox error={modules.error} />
      {modules.loading && !modules.data && <div className="module-list-note muted">{t("common.loading")}</div>}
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
                  (scanned.ident.responded ? <Badge tone="ok">{t("scan.ok")}</Badge> : <Badge>{MISSING}</Badge>)}
              </button>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}
