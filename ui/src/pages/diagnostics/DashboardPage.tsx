import { useTranslation } from "react-i18next";
import { Car, History, Plug } from "lucide-react";
import { Badge, StatusDot } from "../../components/Badge";
import { Button, type ButtonProps } from "../../components/Button";
import { Card, EmptyState, KeyValueList, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import type { PageId } from "../../frame/pages";
import { useAppStore } from "../../frame/store";
import { useLoadedAction } from "../../frame/useAction";
import { formatDateTime, orDash } from "../../format/format";
import { navIcon } from "../../shell/navigation";
import { makeModel, sessionVehicleText } from "../../views/vehicleRecord";
import { PAGES } from "../registry";
import { QUICK_ACTIONS, RECENT_SESSIONS } from "./dashboard";
import { hostValueOrNull } from "../../views/hostValues";

/** A button to another page; it waits, disabled, while that page is not part of the program yet. */
function GoButton({ page, ...rest }: { page: PageId } & ButtonProps) {
  const go = useAppStore((s) => s.go);
  return <Button {...rest} disabled={PAGES[page] === undefined} onClick={() => go(page)} />;
}

export function DashboardPage() {
  const { t } = useTranslation();
  const connection = useAppStore((s) => s.connection);
  const vehicle = useAppStore((s) => s.vehicle);
  const lang = useAppStore((s) => s.lang);
  const sessionId = connection?.session_id ?? null;
  const sessions = useLoadedAction(
    () => core.sessions_list({ limit: RECENT_SESSIONS }),
    [sessionId],
  );
  const rows = sessions.data ?? [];

  return (
    <div className="page">
      <PageHeader title={t("nav.dashboard")} subtitle={t("dashboard.subtitle")} />
      <div className="page-grid">
        <Card
          title={t("dashboard.connection")}
          actions={<GoButton page="connection" size="sm" variant="ghost" label={t("common.open")} />}
        >
          {connection ? (
            <KeyValueList
              rows={[
                {
                  label: t("connection.status"),
                  value: (
                    <span className="inline-row">
                      <StatusDot tone={connection.info.is_demo ? "warn" : "ok"} />
                      {connection.info.is_demo ? t("connection.demo_connected") : t("connection.connected")}
                    </span>
                  ),
                },
                { label: t("connection.interface"), value: connection.info.name },
                { label: t("connection.protocol"), value: hostValueOrNull(connection.info.protocol) },
                { label: t("connection.firmware"), value: hostValueOrNull(connection.info.firmware) },
              ]}
            />
          ) : (
            <EmptyState
              icon={<Plug size={28} />}
              title={t("shell.disconnected")}
              action={<GoButton page="connection" variant="primary" label={t("connection.connect")} />}
            />
          )}
        </Card>

        <Card
          title={t("dashboard.vehicle")}
          actions={<GoButton page="garage" size="sm" variant="ghost" label={t("common.open")} />}
        >
          {vehicle ? (
            <KeyValueList
              rows={[
                { label: t("vehicle.make_model"), value: makeModel(vehicle) },
                { label: t("vehicle.vin"), value: vehicle.vin, mono: true },
                { label: t("vehicle.engine_code"), value: vehicle.engine_code },
                { label: t("vehicle.registration"), value: vehicle.registration },
              ]}
            />
          ) : (
            <EmptyState
              icon={<Car size={28} />}
              title={t("shell.no_vehicle")}
              action={<GoButton page="garage" variant="primary" label={t("garage.select_vehicle")} />}
            />
          )}
        </Card>
      </div>

      <Card title={t("dashboard.quick_actions")}>
        <div className="button-row">
          {QUICK_ACTIONS.map((page) => {
            const Icon = navIcon(page);
            return <GoButton key={page} page={page} icon={<Icon size={15} aria-hidden />} label={t(`nav.${page}`)} />;
          })}
        </div>
      </Card>

      <Card
        title={t("dashboard.recent_sessions")}
        flush
        actions={
          <GoButton page="history" size="sm" icon={<History size={13} aria-hidden />} label={t("nav.history")} />
        }
      >
        <ErrorBox error={sessions.error} />
        {rows.length > 0 ? (
          <table className="data-table" data-testid="recent-sessions">
            <thead>
              <tr>
                <th>{t("history.started")}</th>
                <th>{t("history.vehicle")}</th>
                <th>{t("connection.interface")}</th>
                <th>{t("history.dtcs")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.id} data-session-id={row.id}>
                  <td className="when">{formatDateTime(row.started_at, lang)}</td>
                  <td>{orDash(sessionVehicleText(row))}</td>
                  <td>{orDash(row.interface_name)}</td>
                  <td className="mono">{row.dtc_count}</td>
                  <td>{row.is_demo ? <Badge tone="warn">DEMO</Badge> : null}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : (
          !sessions.error && (
            <EmptyState
              icon={<History size={28} />}
              title={sessions.loading ? t("common.loading") : t("history.empty")}
            />
          )
        )}
      </Card>
    </div>
  );
}
