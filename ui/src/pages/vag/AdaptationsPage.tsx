import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Search } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, Field, KeyValueList, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import { useAction } from "../../frame/useAction";
import { formatTime } from "../../format/format";
import { ModuleList } from "../../views/ModuleList";
import { DemoBadge } from "../../views/ProcedureNotes";
import {
  addSessionRead,
  canReadDid,
  didFieldText,
  DID_FIELD_LENGTH,
  QUICK_DIDS,
  type SessionRead,
} from "./adaptations";
import "./vag.css";

export function AdaptationsPage() {
  const { t } = useTranslation();
  const lang = useAppStore((s) => s.lang);
  const [address, setAddress] = useState<string | null>(null);
  const [field, setField] = useState("");
  const [reads, setReads] = useState<SessionRead[]>([]);
  const read = useAction((unit: string, did: string) => core.vag_read_did({ address: unit, did }));
  const ready = canReadDid(address, field) && !read.loading;

  const readNow = async () => {
    if (address === null || !canReadDid(address, field)) return;
    // The details shown are always those of the last read, never of an earlier one.
    read.setData(null);
    const result = await read.run(address, field);
    if (result) setReads((prev) => addSessionRead(prev, { address, read: result, at: Date.now() }));
  };

  return (
    <div className="page adaptations-page">
      <PageHeader title={t("nav.adaptations")} subtitle={t("adaptations.subtitle")} />
      <Callout tone="warn" title={t("adaptations.definitions_title")}>
        {t("adaptations.definitions_body")}
      </Callout>
      <CapabilityGuard capability="uds_read">
        <div className="side-layout side-260">
          <ModuleList selected={address} onSelect={setAddress} />
          <div>
            <Card title={t("adaptations.read_channel")}>
              <form
                className="did-form"
                onSubmit={(e) => {
                  e.preventDefault();
                  void readNow();
                }}
              >
                <Field label={t("adaptations.did")} hint={t("adaptations.did_hint")}>
                  <input
                    className="input mono did-input"
                    value={field}
                    maxLength={DID_FIELD_LENGTH}
                    placeholder="F187"
                    spellCheck={false}
                    autoComplete="off"
                    data-testid="did-field"
                    onChange={(e) => setField(didFieldText(e.target.value))}
                  />
                </Field>
                <Button
                  type="submit"
                  variant="primary"
                  icon={<Search size={15} />}
                  label={t("adaptations.read")}
                  loading={read.loading}
                  disabled={!ready}
                />
              </form>
              <div className="quick-dids">
                {QUICK_DIDS.map((did) => (
                  <Button key={did} size="sm" variant="ghost" className="mono" label={did} onClick={() => setField(did)} />
                ))}
              </div>
              <ErrorBox error={read.error} />
              {read.data && (
                <div className="did-result" data-testid="did-result">
                  {read.data.is_demo && <DemoBadge />}
                  <KeyValueList
                    rows={[
                      { label: t("adaptations.did"), value: read.data.did, mono: true },
                      { label: t("adaptations.raw"), value: read.data.hex, mono: true },
                      { label: t("adaptations.ascii"), value: read.data.ascii },
                      { label: t("adaptations.length"), value: read.data.length },
                      {
                        label: t("adaptations.decoded"),
                        value: <span className="muted">{t("adaptations.no_definition")}</span>,
                      },
                    ]}
                  />
                </div>
              )}
            </Card>
            <Card title={t("adaptations.session_reads")} flush>
              {reads.length === 0 ? (
                <p className="muted card-note">{t("adaptations.no_reads")}</p>
              ) : (
                <table className="data-table" data-testid="session-reads">
                  <thead>
                    <tr>
                      <th>{t("ecu.address")}</th>
                      <th>{t("adaptations.did")}</th>
                      <th>{t("adaptations.raw")}</th>
                      <th>{t("adaptations.time")}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {reads.map((r) => (
                      <tr key={`${r.at}-${r.address}-${r.read.did}`}>
                        <td className="mono">{r.address}</td>
                        <td className="mono">{r.read.did}</td>
                        <td className="hex-cell">{r.read.hex}</td>
                        <td className="when">{formatTime(r.at, lang)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </Card>
          </div>
        </div>
      </CapabilityGuard>
    </div>
  );
}
