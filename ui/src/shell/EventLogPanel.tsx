import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { X } from "lucide-react";
import { Button } from "../components/Button";
import { formatTime } from "../format/format";
import { useAppStore } from "../frame/store";

export function EventLogPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const events = useAppStore((s) => s.events);
  const lang = useAppStore((s) => s.lang);
  const markRead = useAppStore((s) => s.markRead);
  // While open, nothing counts as unread: events arriving now are seen at once.
  useEffect(() => {
    if (open) markRead();
  }, [open, events.length, markRead]);
  if (!open) return null;
  return (
    <section className="event-panel" aria-label={t("shell.event_log")}>
      <header className="event-panel-head">
        <span>{t("shell.event_log")}</span>
        <Button variant="ghost" size="sm" icon={<X size={14} />} aria-label={t("common.close")} onClick={onClose} />
      </header>
      <ol className="event-list mono">
        {events.length === 0 && <li className="event-empty">{t("shell.no_events")}</li>}
        {events.map((e) => (
          <li key={e.id} className="event-row">
            <span className="event-time">{formatTime(e.at, lang)}</span>
            <span className={`event-level level-${e.level}`}>{e.level.toUpperCase()}</span>
            <span className="event-text">{t(e.key, e.params)}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
