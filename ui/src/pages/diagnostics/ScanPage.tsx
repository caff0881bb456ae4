import { useTranslation } from "react-i18next";
import { ScanLine } from "lucide-react";
import { Badge, StatusDot } from "../../components/Badge";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { isErr, isOk } from "../../frame/commandError";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useKeptAction } from "../../frame/useAction";
import { formatDateTime, MISSING, orDash } from "../../format/format";
import type { ScanModule, ScanResult } from "../../frame/types";
import { isEarlierScan } from "../../views/scan";
import { scanDoneEvent, scanSeconds, summarizeScan } from "./scan";

export function ScanPage() {
  const { t } = useTranslation();
  const lastScan = useAppStore((s) => s.lastScan);
  const lastScanFrom = useAppStore((s) => s.lastScanFrom);
  const connection = useAppStore((s) => s.connection);
  const lang = useAppStore((s) => s.lang);
  const go = useAppStore((s) => s.go);
  // The scan runs on when the page is left; on return it shows as running, and it cannot be
  // started twice. Its result is the store's last scan, which the page shows.
  const scan = useKeptAction(
    "scan",
    async () => {
      const result = await core.vag_scan();
      const store = useAppStore.getState();
      store.setLastScan(result);
      const event = scanDoneEvent(summarizeScan(result));
      store.log(event.level, "events.scan_done", event.params);
    },
    { busy: "scan.running" },
  );

  return (
    <div>
      <PageHeader
        title={t("nav.scan")}
        subtitle={t("scan.subtitle")}
        actions={
          <CapabilityGuard capability="uds_read">
            <Button
              variant="primary"
              icon={<ScanLine size={15} />}
              loading={scan.loading}
              label={t(scan.loading ? "scan.running" : "scan.start")}
              onClick={() => void scan.run()}
            />
          </CapabilityGuard>
        }
      />
      <ErrorBox error={scan.error} />
      {lastScan ? (
        <>
          {/* A scan of an earlier connection stays until a new one replaces it, told as of its time. */}
          {isEarlierScan(lastScanFrom, connection) && (
            <Callout tone="warn" title={t("scan.earlier_title")}>
              <span data-testid="scan-earlier">
                {t("scan.earlier_body", { time: formatDateTime(lastScanFrom?.at, lang) })}
              </span>
            </Callout>
          )}
          <ScanTable scan={lastScan} onOpen={(address) => go("modules", { address })} />
        </>
      ) : (
        <EmptyState icon={<ScanLine size={28} />} title={t("scan.empty")} description={t("scan.empty_body")} />
      )}
    </div>
  );
}

function ScanTable({ scan, onOpen }: { scan: ScanResult; onOpen: (address: string) => void }) {
  const { t } = useTranslation();
  const summary = summarizeScan(scan);
  return (
    <>
      <div className="badge-row" data-testid="scan-summary">
        <Badge tone="accent">{t("scan.responded", { count: summary.responded })}</Badge>
        <Badge>{t("scan.no_response", { count: summary.silent })}</Badge>
        <Badge asWritten>{t("scan.duration", { s: scanSeconds(scan.duration_ms) })}</Badge>
        {scan.is_demo && <Badge tone="warn">DEMO</Badge>}
      </div>
      <Card flush>
        <table className="data-table">
          <thead>
            <tr>
              <th>{t("ecu.address")}</th>
              <th>{t("ecu.module")}</th>
              <th>{t("ecu.part_number")}</th>
              <th>{t("ecu.software")}</th>
              <th>{t("scan.status")}</th>
              <th>{t("scan.faults")}</th>
            </tr>
          </thead>
          <tbody>
            {scan.modules.map((unit) => {
              const { ident } = unit;
              const open = () => onOpen(ident.address);
              return (
                <tr
                  key={ident.address}
                  className={ident.responded ? "clickable-row" : undefined}
                  tabIndex={ident.responded ? 0 : undefined}
                  onClick={ident.responded ? open : undefined}
                  onKeyDown={ident.responded ? (e) => e.key === "Enter" && open() : undefined}
                >
                  <td className="mono">{ident.address}</td>
                  <td>{t(`modules.${ident.key}`)}</td>
                  <td className="mono">{orDash(ident.part_number)}</td>
                  <td className="mono">{orDash(ident.software_version)}</td>
                  <td>
                    <span className="dot-label">
                      <StatusDot tone={ident.responded ? "ok" : "neutral"} />
                      {t(ident.responded ? "scan.ok" : "scan.not_responding")}
                    </span>
                  </td>
                  <td>
                    <FaultCell dtcs={unit.dtcs} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </Card>
      <Callout tone="accent">{t("scan.address_note")}</Callout>
    </>
  );
}

function FaultCell({ dtcs }: { dtcs: ScanModule["dtcs"] }) {
  const { t } = useTranslation();
  if (isOk(dtcs)) {
    return dtcs.ok.length > 0 ? (
      <Badge tone="err">{t("scan.fault_count", { count: dtcs.ok.length })}</Badge>
    ) : (
      <Badge tone="ok">{t("scan.no_faults")}</Badge>
    );
  }
  if (isErr(dtcs)) return <span className="mono small-code">{dtcs.error.code}</span>;
  return <>{MISSING}</>;
}
