import { useTranslation } from "react-i18next";
import { Car, Save, ScanLine } from "lucide-react";
import { Button } from "../../components/Button";
import { CapabilityGuard } from "../../components/CapabilityGuard";
import { Callout, Card, EmptyState, KeyValueList, PageHeader } from "../../components/Layout";
import { core } from "../../frame/commands";
import { isErr, isOk } from "../../frame/commandError";
import { ErrorBox } from "../../frame/ErrorBox";
import { useAppStore } from "../../frame/store";
import type { Vehicle } from "../../frame/types";
import { useAction, useKeptAction } from "../../frame/useAction";
import { lastError } from "../../frame/work";
import { SourceBadge } from "../../views/SourceBadge";
import { UnitErrors } from "../../views/UnitErrors";
import { makeFromVin, readVin, recordForVin, type VehicleInfo } from "./identification";
import { hostValueOrNull } from "../../views/hostValues";

/** The current record's fields that the page lists, in order. */
const RECORD_FIELDS = [
  "vin",
  "make",
  "model",
  "generation",
  "model_year",
  "engine_code",
  "fuel_type",
  "transmission",
  "mileage",
] as const;

/** A value with its source badge, or only the badge "unavailable". */
function Sourced({ value, source, mono = false }: { value: string | null; source?: string; mono?: boolean }) {
  if (value === null || value === "") return <SourceBadge hasValue={false} />;
  return (
    <span className="inline-row">
      <span className={mono ? "mono" : undefined}>{value}</span>
      <SourceBadge source={source} />
    </span>
  );
}

export function IdentificationPage() {
  const { t } = useTranslation();
  const connection = useAppStore((s) => s.connection);
  const vehicle = useAppStore((s) => s.vehicle);
  const setVehicle = useAppStore((s) => s.setVehicle);
  const log = useAppStore((s) => s.log);
  const read = useKeptAction("identification/read", () => core.obd_vehicle_info(), {
    busy: "busy.identification",
  });
  const info = read.data;
  const vin = readVin(info);

  const save = useAction(async (readVinText: string) => {
    const record = recordForVin(vehicle, connection?.info.is_demo ?? false, readVinText);
    const id = await core.vehicle_save({ vehicle: record });
    await setVehicle({ ...record, id });
    log("ok", "events.vehicle_saved");
    return id;
  });

  return (
    <div className="page">
      <PageHeader title={t("nav.identification")} subtitle={t("identification.subtitle")} />
      <div className="page-grid">
        <Card title={t("identification.from_vehicle")}>
          <div className="button-row">
            <CapabilityGuard>
              <Button
                variant="primary"
                icon={<ScanLine size={15} aria-hidden />}
                label={t("identification.read")}
                loading={read.loading}
                onClick={() => void read.run()}
              />
            </CapabilityGuard>
            <Button
              icon={<Save size={15} aria-hidden />}
              label={t("identification.save_to_garage")}
              disabled={vin === null}
              loading={save.loading}
              onClick={() => vin !== null && void save.run(vin)}
            />
          </div>
          <ErrorBox error={lastError(read, save)} />
          {/* Without a connection there is no Read to press: the block above says what to do. */}
          {info ? <ReadResult info={info} /> : connection && <p className="muted">{t("identification.press_read")}</p>}
        </Card>
        <Card title={t("identification.current_record")}>
          {vehicle ? (
            <CurrentRecord vehicle={vehicle} />
          ) : (
            <EmptyState icon={<Car size={28} />} title={t("shell.no_vehicle")} />
          )}
        </Card>
      </div>
    </div>
  );
}

function ReadResult({ info }: { info: VehicleInfo }) {
  const { t } = useTranslation();
  const vin = readVin(info);
  const make = makeFromVin(vin);
  return (
    <>
      <KeyValueList
        rows={[
          {
            label: t("vehicle.vin"),
            value:
              vin !== null ? (
                <Sourced value={vin} source="ecu" mono />
              ) : (
                <span className="muted">{t("identification.vin_unavailable")}</span>
              ),
          },
          { label: t("vehicle.make"), value: <Sourced value={make} source="detected" /> },
          {
            label: t("identification.calibration_id"),
            value:
              isOk(info.calibration_id) && info.calibration_id.ok !== "" ? (
                <span className="mono">{info.calibration_id.ok}</span>
              ) : (
                <SourceBadge hasValue={false} />
              ),
          },
          { label: t("connection.protocol"), value: hostValueOrNull(info.protocol) },
        ]}
      />
      <ErrorBox error={isErr(info.vin) ? info.vin.error : null} />
      <UnitErrors part={info.vin} />
      <UnitErrors part={info.calibration_id} />
      <Callout tone="accent">{t("identification.no_guessing")}</Callout>
    </>
  );
}

function CurrentRecord({ vehicle }: { vehicle: Vehicle }) {
  const { t } = useTranslation();
  return (
    <KeyValueList
      rows={RECORD_FIELDS.map((field) => {
        const value = vehicle[field];
        return {
          label: t(`vehicle.${field}`),
          value: (
            <Sourced
              value={value === null ? null : String(value)}
              source={vehicle.sources[field]}
              mono={field === "vin"}
            />
          ),
        };
      })}
    />
  );
}
