import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { Cpu, Eraser, Search } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Card, EmptyState, PageHeader } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useKeptAction, useKeptState } from "../../frame/useAction";
import { useReadClear } from "../../frame/useReadClear";
import { keepsUnitReads, lastError, patchRun } from "../../frame/work";
import { DtcStatusBits } from "../../views/DtcStatusBits";
import { DtcTitle } from "../../views/DtcTitle";
import { IdentityView } from "../../views/IdentityView";
import { ModuleList } from "../../views/ModuleList";

// The identification shows the unit's coding: once the unit has been written it is read again
// on demand, not shown as it was.
keepsUnitReads("modules", (address) => patchRun(`modules/${address}/identify`, { data: null }));

export function ModulesPage() {
  const { t } = useTranslation();
  // The scan page opens this page on the unit that was clicked; otherwise the unit chosen last
  // is chosen again, with what was read from it.
  const [selected, setSelected] = useKeptState<string | null>("modules/address", null);
  const asked = useAppStore((s) => s.pageParams.address);
  useEffect(() => {
    if (asked !== undefined) setSelected(asked);
  }, [asked, setSelected]);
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
  // Kept per unit: a read or a clear goes on when the page is left and is shown on return.
  const identity = useKeptAction(
    `modules/${address}/identify`,
    () => core.vag_identify({ address }),
    { busy: "busy.unit_identify" },
  );
  const {
    read: dtcs,
    clear,
    askClear,
    confirmation,
  } = useReadClear(
    {
      read: `modules/${address}/dtcs`,
      clear: `modules/${address}/clear`,
      busy: { read: "busy.unit_dtcs_read", clear: "busy.unit_dtcs_clear" },
    },
    () => core.vag_read_dtcs({ address }),
    async () => {
      await core.vag_clear_dtcs({ address, confirmed: true });
      useAppStore.getState().log("info", "events.dtcs_cleared_module", { address });
    },
  );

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
              disabled={clear.loading}
              label={t("dtc.read")}
              onClick={() => void dtcs.run()}
            />
            <Button
              size="sm"
              variant="danger"
              icon={<Eraser size={13} />}
              loading={clear.loading}
              disabled={dtcs.data === null || dtcs.loading}
              label={t("dtc.clear")}
              onClick={askClear}
            />
          </>
        }
      >
        <ErrorBox error={lastError(dtcs, clear)} />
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
        {...confirmation}
        title={t("dtc.clear_title")}
        body={t("dtc.clear_body")}
        statements={[t("dtc.clear_check_repair"), t("dtc.clear_check_record")]}
        confirmLabel={t("dtc.clear")}
        danger
      />
    </div>
  );
}
