// Offline reference: generic trouble-code titles, PID formulas, negative responses, the
// control-unit catalogue and the embedded datasets.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Search } from "lucide-react";
import { Callout, Card, PageHeader, Tabs } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useLoadedAction } from "../../frame/useAction";
import { otherLang } from "../../i18n";
import { DTC_TITLE_SOURCE } from "../../views/dtcTitles";
import "./library.css";
import { DATASET_PATHS, filterDtcTitles, LIBRARY_NRCS, LIBRARY_PIDS } from "./library";

type LibraryTab = "dtc" | "pid" | "nrc" | "modules" | "datasets";
const TABS: readonly LibraryTab[] = ["dtc", "pid", "nrc", "modules", "datasets"];

export function LibraryPage() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<LibraryTab>("dtc");
  const modules = useLoadedAction(() => core.vag_modules());
  return (
    <>
      <PageHeader title={t("nav.library")} subtitle={t("library.subtitle")} />
      <Tabs items={TABS.map((id) => ({ id, label: t(`library.${id}`) }))} value={tab} onChange={setTab} />
      {tab === "dtc" && <DtcTab />}
      {tab === "pid" && <PidTab />}
      {tab === "nrc" && <NrcTab />}
      {tab === "modules" && (
        <Card flush>
          <Callout tone="warn" title={t("library.modules_note")} />
          <ErrorBox error={modules.error} />
          {modules.loading && !modules.data && <div className="library-note muted">{t("common.loading")}</div>}
          <table className="data-table">
            <thead>
              <tr>
                <th>{t("ecu.address")}</th>
                <th>{t("ecu.module")}</th>
                <th>{t("library.request_id")}</th>
                <th>{t("library.response_id")}</th>
              </tr>
            </thead>
            <tbody>
              {(modules.data ?? []).map((unit) => (
                <tr key={unit.address}>
                  <td className="mono semibold">{unit.address}</td>
                  <td>{t(`modules.${unit.key}`)}</td>
                  <td className="mono">0x{unit.request_id}</td>
                  <td className="mono">0x{unit.response_id}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </Card>
      )}
      {tab === "datasets" && (
        <Card title={t("library.datasets")}>
          <p>{t("library.datasets_body1")}</p>
          <ul className="library-paths">
            {DATASET_PATHS.map((path) => (
              <li key={path} className="mono">
                {path}
              </li>
            ))}
          </ul>
          <p className="muted">{t("library.datasets_body2")}</p>
        </Card>
      )}
    </>
  );
}

function DtcTab() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const other = otherLang(lang);
  const [query, setQuery] = useState("");
  const rows = filterDtcTitles(query);
  return (
    <Card flush>
      <div className="library-search">
        <Search className="search-icon" size={14} aria-hidden />
        <input
          className="input"
          type="search"
          value={query}
          placeholder={t("library.search_dtc")}
          aria-label={t("library.search_dtc")}
          onChange={(e) => setQuery(e.target.value)}
        />
      </div>
      <div className="library-note muted">
        {t("library.source")}: {DTC_TITLE_SOURCE}
      </div>
      <table className="data-table">
        <tbody>
          {rows.map((row) => (
            <tr key={row.code}>
              <td className="mono semibold">{row.code}</td>
              <td>{row[lang]}</td>
              <td className="muted">{row[other]}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}

/** A reference table: a header row and rows of cells, each cell with its own class. */
function RefTable({ head, rows }: { head: string[]; rows: { key: string; cells: [ReactNode, string][] }[] }) {
  return (
    <Card flush>
      <table className="data-table">
        <thead>
          <tr>
            {head.map((text) => (
              <th key={text}>{text}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key}>
              {row.cells.map(([content, className], i) => (
                <td key={i} className={className || undefined}>
                  {content}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </Card>
  );
}

function PidTab() {
  const { t } = useTranslation();
  return (
    <RefTable
      head={[t("library.pid"), t("dtc.description"), t("library.formula")]}
      rows={LIBRARY_PIDS.map(({ pid, key }) => ({
        key: pid,
        cells: [
          [`01 ${pid}`, "mono"],
          [t(`pids.${key}`), ""],
          [t(`library.formulas.${key}`, { defaultValue: "SAE J1979" }), "mono muted"],
        ],
      }))}
    />
  );
}

function NrcTab() {
  const { t } = useTranslation();
  return (
    <RefTable
      head={[t("dtc.code"), t("garage.name"), t("library.meaning")]}
      rows={LIBRARY_NRCS.map(({ code, name }) => ({
        key: code,
        cells: [
          [`0x${code}`, "mono"],
          [name, "mono"],
          [t(`errors.nrc_${code.toLowerCase()}`), ""],
        ],
      }))}
    />
  );
}
