import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/Button";
import { Field } from "../../components/Layout";
import { Modal } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { CUSTOMER_NAME_BYTES, MILEAGE_MAX, mileageRefusal, nameRefusal, type Refusal } from "../../frame/limits";
import { useAppStore } from "../../frame/store";
import type { Vehicle } from "../../frame/types";
import { useAction } from "../../frame/useAction";
import { SourceBadge } from "../../views/SourceBadge";
import {
  editTextField,
  mileageFromInput,
  TEXT_FIELD_MAX,
  VEHICLE_TEXT_FIELDS,
  VIN_LENGTH,
  vinIsWrong,
  withManualSources,
} from "../../views/vehicleRecord";
import { canSaveCustomer, type Customer } from "./garage";

/**
 * Cancel and Save; Save submits the editor's form, as Enter in a field does. While Save is
 * disabled for a reason, the reason stands beside it, where the technician looks, however far the
 * form scrolls.
 */
function SaveFooter({
  onClose,
  disabled,
  loading,
  reasons = [],
}: {
  onClose: () => void;
  disabled: boolean;
  loading: boolean;
  reasons?: string[];
}) {
  const { t } = useTranslation();
  return (
    <>
      {reasons.length > 0 && (
        <div className="save-reasons" role="alert" data-testid="save-reasons">
          {reasons.map((reason) => (
            <div key={reason}>{reason}</div>
          ))}
        </div>
      )}
      <Button variant="ghost" label={t("common.cancel")} onClick={onClose} />
      <Button type="submit" variant="primary" label={t("common.save")} disabled={disabled || reasons.length > 0} loading={loading} />
    </>
  );
}

/** The text of a refusal of the page's own limits, or null. */
function refusalText(t: (key: string, params?: Record<string, unknown>) => string, refusal: Refusal | null): string | null {
  return refusal === null ? null : t(refusal.key, refusal.params);
}

export function VehicleEditor({
  initial,
  customers,
  onClose,
  onSaved,
}: {
  initial: Vehicle;
  customers: readonly Customer[];
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const current = useAppStore((s) => s.vehicle);
  const setVehicle = useAppStore((s) => s.setVehicle);
  const log = useAppStore((s) => s.log);
  const [record, setRecord] = useState<Vehicle>(initial);
  const [mileageText, setMileageText] = useState(initial.mileage === null ? "" : String(initial.mileage));
  const vinWrong = vinIsWrong(record.vin);
  const mileageRefused = refusalText(t, mileageRefusal(mileageText));
  const reasons = [vinWrong ? t("errors.invalid_vin") : null, mileageRefused].filter((r): r is string => r !== null);

  const save = useAction(async () => {
    const saving = withManualSources({ ...record, mileage: mileageFromInput(mileageText) });
    const id = await core.vehicle_save({ vehicle: saving });
    if (current !== null && current.id === id) await setVehicle({ ...saving, id });
    log("ok", "events.vehicle_saved");
    onSaved();
    return id;
  });

  return (
    <Modal
      open
      wide
      title={record.id === null ? t("garage.add_vehicle") : t("garage.edit_vehicle")}
      onClose={onClose}
      onSubmit={() => reasons.length === 0 && void save.run()}
      footer={<SaveFooter onClose={onClose} disabled={false} loading={save.loading} reasons={reasons} />}
    >
      <div className="form-grid">
        {VEHICLE_TEXT_FIELDS.map((field) => {
          const source = record.sources[field];
          return (
            <Field
              key={field}
              label={t(`vehicle.${field}`)}
              hint={source !== undefined ? <SourceBadge source={source} /> : undefined}
            >
              <input
                className={field === "vin" ? "input mono" : "input"}
                name={field}
                value={record[field]}
                maxLength={field === "vin" ? VIN_LENGTH : TEXT_FIELD_MAX}
                onChange={(e) => setRecord((r) => editTextField(r, field, e.target.value))}
              />
            </Field>
          );
        })}
        <Field label={t("vehicle.mileage")} hint={mileageRefused ?? undefined}>
          <input
            className="input"
            name="mileage"
            type="number"
            min={0}
            max={MILEAGE_MAX}
            step={1}
            aria-invalid={mileageRefused !== null}
            value={mileageText}
            onChange={(e) => setMileageText(e.target.value)}
          />
        </Field>
        <Field label={t("garage.customer")}>
          <select
            name="customer"
            value={record.customer_id === null ? "" : String(record.customer_id)}
            onChange={(e) => setRecord((r) => ({ ...r, customer_id: e.target.value === "" ? null : Number(e.target.value) }))}
          >
            <option value="">—</option>
            {customers.map((c) => (
              <option key={c.id} value={String(c.id)}>
                {c.name}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <Field label={t("vehicle.notes")}>
        <textarea name="notes" rows={3} value={record.notes} onChange={(e) => setRecord((r) => ({ ...r, notes: e.target.value }))} />
      </Field>
      <ErrorBox error={save.error} />
    </Modal>
  );
}

export function CustomerEditor({
  initial,
  onClose,
  onSaved,
}: {
  initial: Customer;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const [customer, setCustomer] = useState<Customer>(initial);
  const nameRefused = refusalText(t, nameRefusal(customer.name, CUSTOMER_NAME_BYTES));
  const save = useAction(async () => {
    const id = await core.customer_save({ customer });
    onSaved();
    return id;
  });
  const fields = [
    ["name", "garage.name"],
    ["phone", "garage.phone"],
    ["email", "garage.email"],
  ] as const;
  return (
    <Modal
      open
      title={customer.id === null ? t("garage.add_customer") : t("garage.edit_customer")}
      onClose={onClose}
      onSubmit={() => canSaveCustomer(customer) && nameRefused === null && void save.run()}
      footer={
        <SaveFooter
          onClose={onClose}
          disabled={!canSaveCustomer(customer)}
          loading={save.loading}
          reasons={nameRefused === null ? [] : [nameRefused]}
        />
      }
    >
      {fields.map(([field, label]) => (
        <Field key={field} label={t(label)} hint={field === "name" ? nameRefused ?? undefined : undefined}>
          <input
            className="input"
            name={field}
            aria-invalid={field === "name" && nameRefused !== null}
            type={field === "email" ? "email" : "text"}
            value={customer[field]}
            onChange={(e) => setCustomer((c) => ({ ...c, [field]: e.target.value }))}
          />
        </Field>
      ))}
      <Field label={t("vehicle.notes")}>
        <textarea name="notes" rows={3} value={customer.notes} onChange={(e) => setCustomer((c) => ({ ...c, notes: e.target.value }))} />
      </Field>
      <ErrorBox error={save.error} />
    </Modal>
  );
}
