import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Plug } from "lucide-react";
import { useAppStore } from "../frame/store";
import type { CapabilityName } from "../frame/types";
import { Button } from "./Button";
import { Callout, EmptyState } from "./Layout";

/** Shows its content only with an open connection that has the named capability. */
export function CapabilityGuard({ capability, children }: { capability?: CapabilityName; children: ReactNode }) {
  const { t } = useTranslation();
  const connection = useAppStore((s) => s.connection);
  const go = useAppStore((s) => s.go);
  if (!connection) {
    return (
      <EmptyState
        icon={<Plug size={28} />}
        title={t("common.not_connected")}
        description={t("common.not_connected_body")}
        action={<Button variant="primary" label={t("nav.connection")} onClick={() => go("connection")} />}
      />
    );
  }
  if (capability && connection.info.capabilities[capability] === false) {
    return (
      <Callout tone="warn" title={t("common.capability_missing")}>
        {t(`capabilities.${capability}_missing`)}
      </Callout>
    );
  }
  return <>{children}</>;
}
