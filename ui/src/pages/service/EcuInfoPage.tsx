import { useTranslation } from "react-i18next";
import { Cpu, ScanSearch } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Card, EmptyState, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { useKeptAction, useKeptState } from "../../frame/useAction";
import { keepsUnitReads, readKept, setKept } from "../../frame/work";
import { MISSING } from "../../format/format";
import { ModuleList } from "../../views/ModuleList";
import { readEcuInfo, type EcuInfoRow } from "./ecuInfo";

// The rows hold the unit's coding among its identifiers: a unit written since is read again.
keepsUnitReads("ecu_info", (address) => {
  if (readKept<string | null>("ecu_info/address", null) === address) setKept("ecu_info/rows", null, null);
});

export function EcuInfoPage() {
  const { t } = useTranslation();
  // The unit, its rows and the reading are kept: a reading goes on when the page is left, and
  // the page shows how far it got on return.
  const [address, setAddress, chosenAddress] = useKeptState<string | null>("ecu_info/address", null);
  const [rows, setRows] = useKeptState<EcuInfoRow[] | null>("ecu_info/rows", null);
  const reading = useKeptAction(
    "ecu_info/read",
    async (unit: string) => {
      // Choosing another unit stops the reading before its next request and drops its rows.
      const chosen = () => chosenAddress() === unit;
      setRows([]);
      await readEcuInfo((did) => core.vag_read_did({ address: unit, did }), {
        onRows: (r) => chosen() && setRows(r),
        cancelled: () => !chosen(),
      });
    },
    { busy: "busy.ecu_info" },
  );

  const choose = (next: string) => {
    setAddress(next);
    setRows(null);
  };

  return (
    <div className="page ecu-info-page">
      <PageHeader title={t("nav.ecu_info")} subtitle={t("ecu_info.subtitle")} />
      <CapabilityGuard capability="uds_read">
        <div className="side-layout side-260">
          <ModuleList selected={address} onSelect={choose} />
          {address === null ? (
            <Card>
              <EmptyState icon={<Cpu size={28} />} title={t("ecu.choose_module")} />
            </Card>
          ) : (
            <Card
              title={<span className="mono">{address}</span>}
              flush
              actions={
                <Button
                  size="sm"
                  variant="primary"
                  icon={<ScanSearch size={13} />}
                  label={t("ecu_info.read_all")}
                  loading={reading.loading}
                  onClick={() => void reading.run(address)}
                />
              }
            >
              {rows === null ? (
                <p className="muted card-note">{t("ecu_info.press_read")}</p>
              ) : (
                <table className="data-table" data-testid="ecu-info-rows">
                  <thead>
                    <tr>
                      <th>DID</th>
                      <th>{t("ecu_info.field")}</th>
                      <th>ASCII</th>
                      <th>HEX</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((row) => (
                      <tr key={row.did} data-did={row.did}>
                        <td className="mono">{row.did}</td>
                        <td>{row.plain ? row.label : t(row.label)}</td>
                        <td>
                          {"error" in row ? (
                            <span className="small-code">{row.error.code}</span>
                          ) : (
                            row.read.ascii || MISSING
                          )}
                        </td>
                        <td className="hex-cell">{"read" in row && row.read.hex !== "" ? row.read.hex : MISSING}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </Card>
          )}
        </div>
      </CapabilityGuard>
    </div>
  );
}
