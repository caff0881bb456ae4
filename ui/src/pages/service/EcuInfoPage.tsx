import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Cpu, ScanSearch } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Card, EmptyState, PageHeader } from "../../components/Layout";
import { callCommand } from "../../frame/callCommand";
import { MISSING } from "../../format/format";
import type { DidRead } from "../../views/dataIdentifier";
import { ModuleList } from "../../views/ModuleList";
import { readEcuInfo, type EcuInfoRow } from "./ecuInfo";

export function EcuInfoPage() {
  const { t } = useTranslation();
  const [address, setAddress] = useState<string | null>(null);
  const [rows, setRows] = useState<EcuInfoRow[] | null>(null);
  const [reading, setReading] = useState(false);
  // Each reading has its number; a reading whose number is no longer current stops and is dropped
  // (another unit was chosen, or the page was left).
  const current = useRef(0);
  useEffect(
    () => () => {
      current.current++;
    },
    [],
  );

  const choose = (next: string) => {
    current.current++;
    setAddress(next);
    setRows(null);
    setReading(false);
  };

  const readAll = async () => {
    if (address === null) return;
    const mine = ++current.current;
    const isMine = () => mine === current.current;
    setRows([]);
    setReading(true);
    await readEcuInfo((did) => callCommand<DidRead>("vag_read_did", { address, did }), {
      onRows: (r) => isMine() && setRows(r),
      cancelled: () => !isMine(),
    });
    if (isMine()) setReading(false);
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
                  loading={reading}
                  onClick={() => void readAll()}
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
