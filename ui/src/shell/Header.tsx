import { useTranslation } from "react-i18next";
import { Bell, Car } from "lucide-react";
import { Badge, StatusDot } from "../components/Badge";
import { LANG_LABELS, LANGS } from "../i18n";
import { busyText, useAppStore } from "../frame/store";
import { bellCount, connectionLabel, vehicleLabel } from "./labels";

export function Header({ logOpen, onToggleLog }: { logOpen: boolean; onToggleLog: () => void }) {
  const { t } = useTranslation();
  const vehicle = useAppStore((s) => s.vehicle);
  const connection = useAppStore((s) => s.connection);
  const busy = useAppStore(busyText);
  const lang = useAppStore((s) => s.lang);
  const unread = useAppStore((s) => s.unread);
  const go = useAppStore((s) => s.go);
  const setLang = useAppStore((s) => s.setLang);
  const count = bellCount(unread);
  const connectionText = connection ? connectionLabel(connection) : t("shell.disconnected");
  const dotTone = !connection ? "neutral" : connection.info.is_demo ? "warn" : "ok";
  const vehicleText = vehicle ? vehicleLabel(vehicle) : t("shell.no_vehicle");
  return (
    <header className="app-header">
      <button
        type="button"
        className="header-button"
        title={vehicle ? `${t("shell.current_vehicle")}: ${vehicleText}` : t("shell.current_vehicle")}
        data-testid="header-vehicle"
        onClick={() => go("garage")}
      >
        <Car size={15} aria-hidden />
        <span>{vehicleText}</span>
        {vehicle?.is_demo && <Badge tone="warn">DEMO</Badge>}
      </button>
      <button
        type="button"
        className="header-button"
        data-testid="header-connection"
        title={connectionText}
        onClick={() => go("connection")}
      >
        <StatusDot tone={dotTone} />
        <span>{connectionText}</span>
      </button>
      <div className="header-gap" />
      {busy && (
        <span className="header-busy" role="status" title={t(busy)}>
          {t(busy)}
        </span>
      )}
      <div className="lang-switch" role="group" aria-label={t("settings.language")}>
        {LANGS.map((code) => (
          <button
            key={code}
            type="button"
            lang={code}
            className={code === lang ? "lang-button current" : "lang-button"}
            aria-pressed={code === lang}
            onClick={() => void setLang(code)}
          >
            {LANG_LABELS[code]}
          </button>
        ))}
      </div>
      <button
        type="button"
        className={logOpen ? "bell open" : "bell"}
        aria-label={t("shell.notifications")}
        aria-expanded={logOpen}
        title={t("shell.event_log")}
        onClick={onToggleLog}
      >
        <Bell size={16} aria-hidden />
        {count > 0 && (
          <span className="bell-count" data-testid="bell-count">
            {count}
          </span>
        )}
      </button>
    </header>
  );
}
