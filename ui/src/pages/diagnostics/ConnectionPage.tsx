import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Ban, Check, Plug, RefreshCw } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Callout, Card, EmptyState, Field, KeyValueList, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { useAppStore } from "../../frame/store";
import type { ConnectionInfo } from "../../frame/types";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { hostValueOrNull } from "../../views/hostValues";
import {
  BAUD_RATES,
  canConnect,
  CAPABILITY_ROWS,
  connectArgs,
  connectedEvent,
  CONNECTION_KINDS,
  initialChoice,
  portLabel,
  TIP_KEYS,
  withChosen,
  type ConnectionChoice,
  } from "./connection";

export function ConnectionPage() {
  const { t } = useTranslation();
  const settings = useAppStore((s) => s.settings);
  const connection = useAppStore((s) => s.connection);
  const vehicle = useAppStore((s) => s.vehicle);
  const setConnection = useAppStore((s) => s.setConnection);
  const setSetting = useAppStore((s) => s.setSetting);
  const log = useAppStore((s) => s.log);
  const [choice, setChoice] = useState<ConnectionChoice>(() => initialChoice(settings));
  const ports = useLoadedAction(() => core.adapter_list_ports());

  const connect = useAction(async () => {
    const result = await core.adapter_connect(connectArgs(choice, vehicle, settings));
    setConnection(result);
    void setSetting("adapter.kind", choice.kind);
    void setSetting("adapter.port", choice.port);
    void setSetting("adapter.baud", choice.baud);
    const event = connectedEvent(result.info);
    log(event.level, event.key, event.params);
    return result;
  });
  const disconnect = useAction(async () => {
    await core.adapter_disconnect();
    setConnection(null);
    log("info", "events.disconnected");
  });

  const locked = connection !== null;
  const listed = ports.data ?? [];
  const portNames = withChosen(
    listed.map((p) => p.name),
    choice.port,
  );
  const portText = (name: string) => {
    const port = listed.find((p) => p.name === name);
    return port ? portLabel(port, t(`connection.port_kind.${port.kind}`)) : name;
  };
  const change = (part: Partial<ConnectionChoice>) => setChoice((c) => ({ ...c, ...part }));

  return (
    <div className="page">
      <PageHeader title={t("nav.connection")} subtitle={t("connection.subtitle")} />
      <div className="page-grid">
        <Card
          title={t("connection.setup")}
          actions={
            choice.kind === "elm327_serial" && (
              <Button
                size="sm"
                icon={<RefreshCw size={13} className={ports.loading ? "spin" : undefined} aria-hidden />}
                label={t("connection.rescan_ports")}
                disabled={ports.loading}
                onClick={() => void ports.run()}
              />
            )
          }
        >
          <Field label={t("connection.interface_type")}>
            <select value={choice.kind} disabled={locked} onChange={(e) => change({ kind: e.target.value })}>
              {CONNECTION_KINDS.map(({ kind, selectable }) => (
                <option key={kind} value={kind} disabled={!selectable}>
                  {t(`connection.kinds.${kind}`)}
                </option>
              ))}
            </select>
          </Field>
          {choice.kind === "elm327_serial" && (
            <>
              <Field label={t("connection.port")}>
                <select value={choice.port} disabled={locked} onChange={(e) => change({ port: e.target.value })}>
                  <option value="">{t("connection.choose_port")}</option>
                  {portNames.map((name) => (
                    <option key={name} value={name}>
                      {portText(name)}
                    </option>
                  ))}
                </select>
              </Field>
              <Field label={t("connection.baud")}>
                <select value={choice.baud} disabled={locked} onChange={(e) => change({ baud: e.target.value })}>
                  {withChosen(BAUD_RATES, choice.baud).map((baud) => (
                    <option key={baud} value={baud}>
                      {baud}
                    </option>
                  ))}
                </select>
              </Field>
            </>
          )}
          {choice.kind === "demo" && (
            <Callout tone="warn" title={t("connection.demo_title")}>
              {t("connection.demo_body")}
            </Callout>
          )}
          <div className="button-row">
            {connection ? (
              <Button
                variant="danger"
                label={t("connection.disconnect")}
                loading={disconnect.loading}
                onClick={() => void disconnect.run()}
              />
            ) : (
              <Button
                variant="primary"
                icon={<Plug size={15} aria-hidden />}
                label={connect.loading ? t("connection.connecting") : t("connection.connect")}
                loading={connect.loading}
                disabled={!canConnect(choice)}
                onClick={() => void connect.run()}
              />
            )}
          </div>
          <ErrorBox error={lastError(connect, disconnect, ports)} />
        </Card>

        <Card title={t("connection.current")}>
          {connection ? (
            <CurrentConnection connection={connection} />
          ) : (
            <EmptyState icon={<Plug size={28} />} title={t("shell.disconnected")} />
          )}
        </Card>
      </div>

      <Card title={t("connection.troubleshooting")}>
        <ol className="tips">
          {TIP_KEYS.map((key) => (
            <li key={key}>{t(key)}</li>
          ))}
        </ol>
      </Card>
    </div>
  );
}

function CurrentConnection({ connection }: { connection: ConnectionInfo }) {
  const { t } = useTranslation();
  const { info } = connection;
  return (
    <>
      <KeyValueList
        rows={[
          { label: t("connection.interface"), value: info.name },
          { label: t("connection.firmware"), value: hostValueOrNull(info.firmware) },
          { label: t("connection.protocol"), value: hostValueOrNull(info.protocol) },
          { label: t("connection.session"), value: `#${connection.session_id}`, mono: true },
        ]}
      />
      <table className="data-table capability-table">
        <tbody>
          {CAPABILITY_ROWS.map((name) => (
            <tr key={name}>
              <td>{t(`capabilities.${name}`)}</td>
              <td>
                {info.capabilities[name] ? (
                  <Badge tone="ok">
                    <Check size={11} aria-hidden /> {t("capabilities.yes")}
                  </Badge>
                ) : (
                  <Badge tone="neutral">
                    <Ban size={11} aria-hidden /> {t("capabilities.no")}
                  </Badge>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {info.limitations.map((id) => (
        <Callout key={id} tone="warn">
          {t(`limitations.${id}`)}
        </Callout>
      ))}
    </>
  );
}
