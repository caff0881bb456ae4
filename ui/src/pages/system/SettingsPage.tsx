// Every user setting, the workshop's report details, the database file with backup, restore and
// export, the global log and the program's version.
import { useEffect, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { DatabaseBackup, Download, RotateCcw, Trash2, Upload } from "lucide-react";
import { Button } from "../../components/Button";
import { Callout, Card, Field, KeyValueList, PageHeader, Tabs } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { chooseSavePath, openFileWithDialog } from "../../frame/files";
import { settingOr, type SettingKey } from "../../frame/settings";
import { useAppStore } from "../../frame/store";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { LANG_LABELS, LANGS, type Lang } from "../../i18n";
import { Wordmark } from "../../shell/Wordmark";
import {
  acceptsLogo,
  backupFileName,
  globalLogLine,
  numberFieldValue,
  REFRESH_FIELD,
  TIMEOUT_FIELD,
  type NumberFieldRule,
} from "./settings";
import "./system.css";
import type { AppInfo } from "../../frame/types";

type SettingsTab = "general" | "adapter" | "reports" | "data" | "logs" | "about";
const TABS: readonly SettingsTab[] = ["general", "adapter", "reports", "data", "logs", "about"];

export function SettingsPage() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<SettingsTab>("general");
  const info = useLoadedAction(() => core.app_info());
  return (
    <>
      <PageHeader title={t("nav.settings")} />
      <Tabs items={TABS.map((id) => ({ id, label: t(`settings.tabs.${id}`) }))} value={tab} onChange={setTab} />
      {tab === "general" && <GeneralTab />}
      {tab === "adapter" && <AdapterTab />}
      {tab === "reports" && <ReportsTab />}
      {tab === "data" && <DataTab info={info.data} />}
      {tab === "logs" && <LogsTab />}
      {tab === "about" && (
        <Card>
          <ErrorBox error={info.error} />
          <div className="about-brand">
            <img src="/logo.svg" alt="" width={48} height={48} />
            <div>
              <Wordmark className="about-wordmark" />
              <div className="muted">{t("app.tagline")}</div>
            </div>
          </div>
          <KeyValueList
            rows={[
              { label: t("settings.version"), value: info.data?.version, mono: true },
              { label: t("settings.platform"), value: info.data ? `${info.data.os} ${info.data.arch}` : undefined },
              { label: t("settings.updates"), value: t("settings.updates_manual") },
            ]}
          />
          <p>{t("settings.about_body")}</p>
        </Card>
      )}
    </>
  );
}

/** A selector of fixed choices saved at once under one setting. */
function ChoiceField({ label, setting, choices }: { label: string; setting: SettingKey; choices: [string, string][] }) {
  const settings = useAppStore((s) => s.settings);
  const setSetting = useAppStore((s) => s.setSetting);
  return (
    <Field label={label}>
      <select value={settingOr(settings, setting)} onChange={(e) => void setSetting(setting, e.target.value)}>
        {choices.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );
}

function GeneralTab() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const setLang = useAppStore((s) => s.setLang);
  return (
    <Card>
      <div className="settings-grid">
        <Field label={t("settings.language")}>
          <select value={lang} onChange={(e) => void setLang(e.target.value as Lang)}>
            {LANGS.map((l) => (
              <option key={l} value={l}>
                {LANG_LABELS[l]}
              </option>
            ))}
          </select>
        </Field>
        <ChoiceField
          label={t("settings.theme")}
          setting="theme"
          choices={[
            ["dark", t("settings.dark")],
            ["light", t("settings.light")],
          ]}
        />
        <ChoiceField
          label={t("settings.temperature")}
          setting="units.temperature"
          choices={[
            ["C", "°C"],
            ["F", "°F"],
          ]}
        />
        <ChoiceField
          label={t("settings.distance")}
          setting="units.distance"
          choices={[
            ["km", "km"],
            ["mi", "mi"],
          ]}
        />
      </div>
    </Card>
  );
}

/** A text field that starts from a setting and saves it when left. */
function useSettingDraft(key: SettingKey): [string, (text: string) => void, () => void] {
  const settings = useAppStore((s) => s.settings);
  const setSetting = useAppStore((s) => s.setSetting);
  const stored = settingOr(settings, key);
  const [draft, setDraft] = useState(stored);
  useEffect(() => setDraft(stored), [stored]);
  return [draft, setDraft, () => void setSetting(key, draft)];
}

function NumberField({ label, hint, rule }: { label: string; hint: string; rule: NumberFieldRule }) {
  const setSetting = useAppStore((s) => s.setSetting);
  const [draft, setDraft] = useSettingDraft(rule.key);
  return (
    <Field label={label} hint={hint}>
      <input
        className="input"
        type="number"
        min={rule.min}
        max={rule.max}
        step={rule.step}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => {
          const value = numberFieldValue(draft, rule);
          setDraft(value);
          void setSetting(rule.key, value);
        }}
      />
    </Field>
  );
}

function AdapterTab() {
  const { t } = useTranslation();
  return (
    <Card>
      <div className="settings-grid">
        <NumberField label={t("settings.timeout")} hint={t("settings.timeout_hint")} rule={TIMEOUT_FIELD} />
        <NumberField label={t("settings.refresh")} hint={t("settings.refresh_hint")} rule={REFRESH_FIELD} />
      </div>
    </Card>
  );
}

function TextSettingField({ label, setting }: { label: string; setting: SettingKey }) {
  const [draft, setDraft, save] = useSettingDraft(setting);
  return (
    <Field label={label}>
      <input className="input" value={draft} onChange={(e) => setDraft(e.target.value)} onBlur={save} />
    </Field>
  );
}

function ReportsTab() {
  const { t } = useTranslation();
  const logo = useAppStore((s) => settingOr(s.settings, "workshop.logo"));
  const setSetting = useAppStore((s) => s.setSetting);
  const chooseLogo = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (!file || !acceptsLogo(file)) return;
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === "string") void setSetting("workshop.logo", reader.result);
    };
    reader.readAsDataURL(file);
  };
  return (
    <Card>
      <div className="settings-grid">
        <ChoiceField
          label={t("settings.report_language")}
          setting="report.language"
          choices={LANGS.map((l) => [l, LANG_LABELS[l]])}
        />
        <TextSettingField label={t("settings.workshop_name")} setting="workshop.name" />
        <TextSettingField label={t("settings.workshop_address")} setting="workshop.address" />
        <TextSettingField label={t("settings.workshop_phone")} setting="workshop.phone" />
        <TextSettingField label={t("settings.report_footer")} setting="report.footer" />
      </div>
      <div className="field">
        <div className="field-label">{t("settings.workshop_logo")}</div>
        <div className="logo-row">
          {logo !== "" && <img className="logo-preview" src={logo} alt={t("settings.workshop_logo")} height={40} />}
          <label className="btn btn-secondary btn-md">
            <Upload size={14} aria-hidden />
            {t("settings.choose_logo")}
            <input className="visually-hidden" type="file" accept="image/png,image/jpeg" onChange={chooseLogo} />
          </label>
          {logo !== "" && (
            <Button
              variant="ghost"
              icon={<Trash2 size={14} aria-hidden />}
              label={t("common.delete")}
              onClick={() => void setSetting("workshop.logo", "")}
            />
          )}
        </div>
      </div>
    </Card>
  );
}

function DataTab({ info }: { info: AppInfo | null }) {
  const { t } = useTranslation();
  const connected = useAppStore((s) => s.connection !== null);
  const log = useAppStore((s) => s.log);
  const [restorePath, setRestorePath] = useState<string | null>(null);

  const backup = useAction(async () => {
    const path = await chooseSavePath(backupFileName(new Date()), { name: "SQLite", extensions: ["sqlite"] });
    if (path === null) return;
    await core.db_backup({ path });
    log("ok", "events.db_backup", { path });
  });
  const chooseRestore = useAction(async () => {
    const path = await openFileWithDialog(["sqlite"], "SQLite");
    if (path !== null) setRestorePath(path);
  });
  const restore = useAction(async (path: string) => {
    await core.db_restore({ path });
    // Only a restore that took place replaces what every page shows: start again from it.
    log("ok", "events.db_restored");
    window.location.reload();
  });
  const exportData = useAction(async () => {
    const path = await chooseSavePath("karvelo-data.json", { name: "JSON", extensions: ["json"] });
    if (path === null) return;
    await core.data_export({ path });
    log("ok", "events.exported", { path });
  });

  return (
    <Card>
      <KeyValueList rows={[{ label: t("settings.db_path"), value: info?.db_path, mono: true }]} />
      <div className="button-row">
        <Button icon={<DatabaseBackup size={14} aria-hidden />} label={t("settings.backup_db")} loading={backup.loading} onClick={() => void backup.run()} />
        <Button
          icon={<RotateCcw size={14} aria-hidden />}
          label={t("settings.restore_db")}
          disabled={connected}
          loading={restore.loading || chooseRestore.loading}
          onClick={() => void chooseRestore.run()}
        />
        <Button icon={<Download size={14} aria-hidden />} label={t("settings.export_data")} loading={exportData.loading} onClick={() => void exportData.run()} />
      </div>
      {connected && <p className="muted">{t("settings.restore_disconnect")}</p>}
      <ErrorBox error={lastError(backup, restore, chooseRestore, exportData)} />
      <Callout tone="accent" title={t("settings.privacy_title")}>
        {t("settings.privacy_body")}
      </Callout>
      <ConfirmDialog
        open={restorePath !== null}
        title={t("settings.restore_db")}
        body={
          <>
            <p>{t("settings.restore_body", { path: restorePath })}</p>
            <p className="mono">{restorePath}</p>
          </>
        }
        confirmLabel={t("settings.restore_db")}
        danger
        onCancel={() => setRestorePath(null)}
        onConfirm={() => {
          const path = restorePath;
          setRestorePath(null);
          if (path !== null) void restore.run(path);
        }}
      />
    </Card>
  );
}

function LogsTab() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const logs = useLoadedAction(() => core.logs_list({ limit: 500 }));
  return (
    <Card>
      <ErrorBox error={logs.error} />
      {logs.loading && !logs.data && <p className="muted">{t("common.loading")}</p>}
      {logs.data && (
        <pre className="log-text">
          {logs.data.map((row) => (
            <div key={row.id} className={`log-line level-${row.level}`}>
              {globalLogLine(row, lang)}
            </div>
          ))}
        </pre>
      )}
    </Card>
  );
}
