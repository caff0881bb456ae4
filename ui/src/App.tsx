import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CommandError } from "./frame/commandError";
import { ErrorBox } from "./frame/ErrorBox";
import { startUp } from "./frame/startup";
import { PathPrompt } from "./shell/PathPrompt";
import { Shell } from "./shell/Shell";
import { Wordmark } from "./shell/Wordmark";

type Phase = { kind: "starting" } | { kind: "ready" } | { kind: "failed"; error: CommandError };

function Splash() {
  const { t } = useTranslation();
  return (
    <div className="splash" data-testid="splash" aria-busy="true">
      <img className="splash-logo" src="/logo.svg" alt="" width={80} height={80} />
      <Wordmark className="splash-wordmark" />
      <div className="splash-tagline">{t("app.tagline")}</div>
    </div>
  );
}

function StartupFailed({ error }: { error: CommandError }) {
  const { t } = useTranslation();
  return (
    <div className="startup-failed" data-testid="startup-failed">
      <h1>{t("app.startup_failed")}</h1>
      <ErrorBox error={error} />
    </div>
  );
}

export function App() {
  const [phase, setPhase] = useState<Phase>({ kind: "starting" });
  useEffect(() => {
    let live = true;
    void startUp().then((error) => {
      if (live) setPhase(error ? { kind: "failed", error } : { kind: "ready" });
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <>
      {phase.kind === "starting" && <Splash />}
      {phase.kind === "failed" && <StartupFailed error={phase.error} />}
      {phase.kind === "ready" && <Shell />}
      <PathPrompt />
    </>
  );
}
