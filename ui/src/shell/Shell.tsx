import { Component, Suspense, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ErrorBox } from "../frame/ErrorBox";
import { toCommandError, type CommandError } from "../frame/commandError";
import { useAppStore } from "../frame/store";
import { PAGES } from "../pages/registry";
import { DemoStrip } from "./DemoStrip";
import { EventLogPanel } from "./EventLogPanel";
import { Header } from "./Header";
import { Sidebar } from "./Sidebar";

export function Shell() {
  const page = useAppStore((s) => s.page);
  // Both live as long as the shell; changing pages keeps them.
  const [query, setQuery] = useState("");
  const [logOpen, setLogOpen] = useState(false);
  const Page = PAGES[page];
  return (
    <div className="app">
      <DemoStrip />
      <div className="app-row">
        <Sidebar query={query} onQuery={setQuery} />
        <div className="main-column">
          <Header logOpen={logOpen} onToggleLog={() => setLogOpen((o) => !o)} />
          {/* Keyed by page: leaving a page discards its state, loops and timers. */}
          <main className="page-content">
            {Page && (
              <PageBoundary key={page}>
                <Suspense fallback={<Loading />}>
                  <Page />
                </Suspense>
              </PageBoundary>
            )}
          </main>
          <EventLogPanel open={logOpen} onClose={() => setLogOpen(false)} />
        </div>
      </div>
    </div>
  );
}

function Loading() {
  const { t } = useTranslation();
  return <p className="muted">{t("common.loading")}</p>;
}

/** A page that fails to load or to draw shows its error; the shell and the other pages stay usable. */
class PageBoundary extends Component<{ children: ReactNode }, { error: CommandError | null }> {
  state: { error: CommandError | null } = { error: null };
  static getDerivedStateFromError(e: unknown) {
    return { error: toCommandError(e) };
  }
  render() {
    return this.state.error ? <ErrorBox error={this.state.error} /> : this.props.children;
  }
}
