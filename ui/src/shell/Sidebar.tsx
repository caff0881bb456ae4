import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Search } from "lucide-react";
import { otherLang } from "../i18n";
import { useAppStore } from "../frame/store";
import { PAGES } from "../pages/registry";
import { Wordmark } from "./Wordmark";
import { filterNavigation, NAV_ITEMS } from "./navigation";

export function Sidebar({ query, onQuery }: { query: string; onQuery: (q: string) => void }) {
  const { t, i18n } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const page = useAppStore((s) => s.page);
  const go = useAppStore((s) => s.go);
  const groups = useMemo(() => {
    const other = i18n.getFixedT(otherLang(lang));
    const existing = NAV_ITEMS.filter((item) => PAGES[item.id] !== undefined);
    return filterNavigation(existing, query, (id) => t(`nav.${id}`), (id) => other(`nav.${id}`));
  }, [query, lang, t, i18n]);
  return (
    <aside className="sidebar">
      <div className="sidebar-brand">
        <img src="/logo.svg" alt="" width={28} height={28} />
        <div className="brand-text">
          <Wordmark className="brand-wordmark" />
          <div className="brand-tagline" title={t("app.tagline")}>
            {t("app.tagline")}
          </div>
        </div>
      </div>
      <div className="sidebar-search">
        <Search size={14} className="search-icon" aria-hidden />
        <input
          type="search"
          value={query}
          placeholder={t("shell.search")}
          aria-label={t("shell.search")}
          onChange={(e) => onQuery(e.target.value)}
        />
      </div>
      <nav className="sidebar-nav" aria-label={t("shell.navigation")}>
        {groups.map(({ group, items }) => (
          <div className="nav-group" key={group}>
            <div className="nav-group-title">{t(`nav_group.${group}`)}</div>
            {items.map(({ id, icon: Icon }) => (
              <button
                key={id}
                type="button"
                className={id === page ? "nav-item current" : "nav-item"}
                aria-current={id === page ? "page" : undefined}
                onClick={() => go(id)}
              >
                <Icon size={16} className="nav-icon" aria-hidden />
                <span>{t(`nav.${id}`)}</span>
              </button>
            ))}
          </div>
        ))}
      </nav>
    </aside>
  );
}
