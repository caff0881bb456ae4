import { useState } from "react";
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
          <main className="page-content">{Page && <Page key={page} />}</main>
          <EventLogPanel open={logOpen} onClose={() => setLogOpen(false)} />
        </div>
      </div>
    </div>
  );
}
