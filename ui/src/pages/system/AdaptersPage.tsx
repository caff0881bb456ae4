// What each kind of interface can do, the serial ports, and named adapter profiles.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Plus, RefreshCw, Trash2 } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Card, Field, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { MISSING } from "../../format/format";
import { BAUD_RATES, type PortEntry } from "../diagnostics/connection";
import { ADAPTER_MATRIX, canAddProfile, emptyProfileForm, profileSaveArgs, type ProfileForm } from "./adapters";
import "./system.css";

export function AdaptersPage() {
  const { t } = useTranslation();
  const ports = useLoadedAction(() => core.adapter_list_ports());
  return (
    <>
      <PageHeader title={t("nav.adapters")} subtitle={t("adapters.subtitle")} />
      <Card title={t("adapters.matrix")} flush>
        <table className="data-table">
          <thead>
            <tr>
              <th>{t("adapters.interface")}</th>
              <th>{t("adapters.status")}</th>
              <th>{t("adapters.functions")}</th>
            </tr>
          </thead>
          <tbody>
            {ADAPTER_MATRIX.map((row) => (
              <tr key={row.id}>
                <td className="semibold">{t(`adapters.kinds.${row.id}`)}</td>
                <td>
                  <Badge tone={row.tone}>{t(`adapters.status_${row.status}`)}</Badge>
                </td>
                <td className="muted">{t(`adapters.notes.${row.id}`)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="card-note muted">{t("adapters.tested_note")}</p>
      </Card>
      <Card
        title={t("adapters.ports")}
        actions={
          <Button
            size="sm"
            variant="ghost"
            icon={<RefreshCw size={13} className={ports.loading ? "spin" : undefined} aria-hidden />}
            label={t("connection.rescan_ports")}
            disabled={ports.loading}
            onClick={() => void ports.run()}
          />
        }
        flush
      >
        <ErrorBox error={ports.error} />
        {ports.data && ports.data.length === 0 && <p className="card-note muted">{t("adapters.no_ports")}</p>}
        {ports.data && ports.data.length > 0 && (
          <table className="data-table">
            <tbody>
              {ports.data.map((port) => (
                <tr key={port.name}>
                  <td className="mono">{port.name}</td>
                  <td>{t(`connection.port_kind.${port.kind}`)}</td>
                  <td className="muted">{port.description ?? ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {!ports.data && ports.loading && <p className="card-note muted">{t("common.loading")}</p>}
      </Card>
      <ProfilesCard ports={ports.data ?? []} />
      <Card title={t("adapters.add_new_title")}>
        <p className="muted">{t("adapters.add_new_body")}</p>
      </Card>
    </>
  );
}

function ProfilesCard({ ports }: { ports: readonly PortEntry[] }) {
  const { t } = useTranslation();
  const profiles = useLoadedAction(() => core.adapter_profiles_list());
  const [form, setForm] = useState<ProfileForm>(emptyProfileForm);
  const save = useAction(async (values: ProfileForm) => {
    await core.adapter_profile_save(profileSaveArgs(values));
    setForm(emptyProfileForm());
    await profiles.run();
  });
  const remove = useAction(async (id: number) => {
    await core.adapter_profile_delete({ id });
    await profiles.run();
  });
  const set = (patch: Partial<ProfileForm>) => setForm((f) => ({ ...f, ...patch }));
  return (
    <Card title={t("adapters.profiles")}>
      <ErrorBox error={profiles.error} />
      {profiles.data && profiles.data.length > 0 && (
        <ul className="profile-list">
          {profiles.data.map((profile) => (
            <li key={profile.id} className="profile-row">
              <span className="semibold">{profile.name}</span>
              <span className="mono muted">
                {profile.port} @ {profile.baud}
              </span>
              <Button
                size="sm"
                variant="ghost"
                icon={<Trash2 size={13} aria-hidden />}
                aria-label={`${t("common.delete")} ${profile.name}`}
                disabled={remove.loading}
                onClick={() => void remove.run(profile.id)}
              />
            </li>
          ))}
        </ul>
      )}
      <div className="profile-form">
        <Field label={t("garage.name")}>
          <input className="input" value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label={t("connection.port")}>
          <select value={form.port} onChange={(e) => set({ port: e.target.value })}>
            <option value="">{MISSING}</option>
            {ports.map((port) => (
              <option key={port.name} value={port.name}>
                {port.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label={t("connection.baud")}>
          <select value={form.baud} onChange={(e) => set({ baud: e.target.value })}>
            {BAUD_RATES.map((rate) => (
              <option key={rate} value={rate}>
                {rate}
              </option>
            ))}
          </select>
        </Field>
        <Button
          variant="primary"
          icon={<Plus size={14} aria-hidden />}
          label={t("common.add")}
          disabled={!canAddProfile(form)}
          loading={save.loading}
          onClick={() => void save.run(form)}
        />
      </div>
      <ErrorBox error={lastError(save, remove)} />
    </Card>
  );
}
