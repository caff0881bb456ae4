// The left column of the live-data page: search, groups, and the supported PIDs with their
// check boxes and favourite stars.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Star } from "lucide-react";
import { Card } from "../../components/Layout";
import { ErrorBox } from "../../frame/ErrorBox";
import type { CommandError } from "../../frame/commandError";
import { hex2 } from "../../format/format";
import { filterPids, groupSelection, MAX_SELECTED } from "./live";
import type { SupportedPid } from "../../frame/types";

export interface PidListProps {
  supported: readonly SupportedPid[];
  loading: boolean;
  error: CommandError | null;
  selection: readonly number[];
  favorites: readonly number[];
  groups: Readonly<Record<string, number[]>>;
  onToggle: (pid: number) => void;
  onToggleFavorite: (pid: number) => void;
  onSelect: (pids: number[]) => void;
}

export function PidList({
  supported,
  loading,
  error,
  selection,
  favorites,
  groups,
  onToggle,
  onToggleFavorite,
  onSelect,
}: PidListProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const shown = useMemo(
    () => filterPids(supported, search, favorites, (e) => t(`pids.${e.key}`)),
    [supported, search, favorites, t],
  );
  const groupNames = Object.keys(groups);

  return (
    <Card title={t("live.parameters")} className="live-params" flush>
      <div className="live-params-tools">
        <input
          type="search"
          className="input"
          placeholder={t("live.search")}
          aria-label={t("live.search")}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {groupNames.length > 0 && (
          <select
            className="input"
            aria-label={t("live.groups")}
            value=""
            onChange={(e) => {
              const pids = groups[e.target.value];
              if (pids) onSelect(groupSelection(pids));
            }}
          >
            <option value="">{t("live.load_group")}</option>
            {groupNames.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        )}
        <div className="live-count muted" data-testid="live-selected-count">
          {t("live.selected", { count: selection.length, max: MAX_SELECTED })}
        </div>
      </div>
      <ErrorBox error={error} />
      {loading && supported.length === 0 && <div className="muted live-params-note">{t("common.loading")}</div>}
      <ul className="live-pid-list">
        {shown.map((entry) => {
          const selected = selection.includes(entry.pid);
          const favorite = favorites.includes(entry.pid);
          const label = entry.decodable ? t(`pids.${entry.key}`) : t("live.no_decoder");
          return (
            <li key={entry.pid} className={selected ? "live-pid selected" : "live-pid"}>
              <label className="live-pid-label">
                <input
                  type="checkbox"
                  checked={selected}
                  disabled={!entry.decodable}
                  onChange={() => onToggle(entry.pid)}
                />
                <span className="mono muted live-pid-hex">{hex2(entry.pid)}</span>
                <span className={entry.decodable ? "live-pid-name" : "live-pid-name muted"} title={label}>
                  {label}
                </span>
              </label>
              <button
                type="button"
                className={favorite ? "live-star favorite" : "live-star"}
                aria-label={t("live.favorite")}
                aria-pressed={favorite}
                title={t("live.favorite")}
                onClick={() => onToggleFavorite(entry.pid)}
              >
                <Star size={14} fill={favorite ? "currentColor" : "none"} aria-hidden />
              </button>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}
