import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Cpu, Eraser, Search } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Card, EmptyState, PageHeader } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { callCommand } from "../../frame/callCommand";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useAction } from "../../frame/useAction";
import { DtcStatusBits } from "../../views/DtcStatusBits";
import { DtcTitle } from "../../views/DtcTitle";
import { IdentityView } from "../../views/IdentityView";
import { ModuleList } from "../../views/ModuleList";
import type { EcuIdentity, UdsDtc } from "../../views/types";

export function ModulesPage() {
  const { t } = useTranslation();
  // The scan page opens this page on the unit that was clicked.
  const [selected, setSelected] = useState<string | null>(() => useAppStore.getState().pageParams.address ?? null);
  return (
    <div>
      <PageHeader title={t("nav.modules")} subtitle={t("ecu.subtitle")} />
      <CapabilityGuard capability="uds_read">
        <div className="side-layout">
          <ModuleList selected={selected} onSelect={setSelected} />
          {selected ? (
            // Keyed by address: another unit starts with nothing shown, and an answer still on
            // its way for the previous unit is dropped.
            <ModulePanel key={selected} address={selected} />
          ) : (
            <Card>
              <EmptyState icon={<Cpu size={28} />} title={t("ecu.choose_module")} />
            </Card>
          )}
        </div>
      </CapabilityGuard>
    </div>
  );
}

function ModulePanel({ address }: { address: string }) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const identity = useAction(() => callCommand<EcuIdentity>("vag_identify", { address }));
  const dtcs = useAction(() => callCommand<UdsDtc[]>("vag_read_dtcs", { address }));
  const clear = useAction(async () => {
    await callCommand("vag_clear_dtcs", { address, confirmed: true });
    useAppStore.getState().log("info", "events.dtcs_cleared_module", { address });
    await dtcs.run();
  });

  return (
    <div>
      <Card
        title={`${address} — ${t("ecu.identification")}`}
        actions={
          <Button
            size="sm"
            icon={<Search size={13} />}
            loading={identity.loading}
            label={t("ecu.identify")}
            onClick={() => void identity.run()}
          />
        }
      >
        <ErrorBox error={identity.error} />
        {identity.data ? (
          <IdentityView identity={identity.data} />
        ) : (
          !identity.error && <p className="muted">{t("ecu.press_identify")}</p>
        )}
      </Card>

      <Card
        title={t("ecu.fault_memory")}
        actions={
          <>
            <Button
              size="sm"
              loading={dtcs.loading}
              label={t("dtc.read")}
              onClick={() => {
                // A fresh read answers for the fault memory; an older failed clear no longer does.
                clear.setError(null);
                void dtcs.run();
              }}
            />
            <Button
              size="sm"
              variant="danger"
              icon={<Eraser size={13} />}
              loading={clear.loading}
              disabled={dtcs.data === null}
              label={t("dtc.clear")}
              onClick={() => setConfirming(true)}
            />
          </>
        }
      >
        <ErrorBox error={dtcs.error ?? clear.error} />
        {dtcs.data === null ? (
          <p className="muted">{t("dtc.press_read")}</p>
        ) : dtcs.data.length === 0 ? (
          <EmptyState title={t("dtc.none")} />
        ) : (
          <table className="data-table">
            <thead>
              <tr>
                <th>{t("dtc.code")}</th>
                <th>{t("dtc.description")}</th>
                <th>{t("dtc.status_label")}</th>
              </tr>
            </thead>
            <tbody>
              {dtcs.data.map((dtc, i) => (
                <tr key={`${dtc.display}-${i}`}>
                  <td className="mono nowrap">{dtc.display}</td>
                  <td>
                    <DtcTitle code={dtc.display} />
                  </td>
                  <td>
                    <DtcStatusBits status={dtc.status} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>

      <ConfirmDialog
        open={confirming}
        title={t("dtc.clear_title")}
        body={t("dtc.clear_body")}
        statements={[t("dtc.clear_check_repair"), t("dtc.clear_check_record")]}
        confirmLabel={t("dtc.clear")}
        danger
        onCancel={() => setConfirming(false)}
        onConfirm={() => {
          setConfirming(false);
          void clear.run();
        }}
      />
    </div>
  );
}
