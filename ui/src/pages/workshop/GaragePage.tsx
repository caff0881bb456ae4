import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Pencil, Plus, Trash2 } from "lucide-react";
import { Badge } from "../../components/Badge";
import { Button } from "../../components/Button";
import { Card, EmptyState, PageHeader, Tabs } from "../../components/Layout";
import { ConfirmDialog } from "../../components/Modal";
import { core } from "../../frame/commands";
import { ErrorBox } from "../../frame/ErrorBox";
import { lastError } from "../../frame/work";
import { useAppStore } from "../../frame/store";
import { blankVehicle, type Vehicle } from "../../frame/types";
import { useAction, useLoadedAction } from "../../frame/useAction";
import { orDash } from "../../format/format";
import { CustomerEditor, VehicleEditor } from "./GarageEditors";
import { blankCustomer, customerName, vehicleCount, vehicleTitle, type Customer, type DeleteTarget } from "./garage";

type Tab = "vehicles" | "customers";

export function GaragePage() {
  const { t } = useTranslation();
  const current = useAppStore((s) => s.vehicle);
  const setVehicle = useAppStore((s) => s.setVehicle);
  const [tab, setTab] = useState<Tab>("vehicles");
  const vehicles = useLoadedAction(() => core.vehicles_list());
  const customers = useLoadedAction(() => core.customers_list());
  const [editVehicle, setEditVehicle] = useState<Vehicle | null>(null);
  const [editCustomer, setEditCustomer] = useState<Customer | null>(null);
  const [target, setTarget] = useState<DeleteTarget | null>(null);

  const remove = useAction(async (what: DeleteTarget) => {
    if (what.kind === "vehicle") {
      await core.vehicle_delete({ id: what.id });
      if (current?.id === what.id) await setVehicle(null);
    } else {
      await core.customer_delete({ id: what.id });
      // The host unlinks the customer's vehicles; the current one must not keep pointing at it,
      // or its next save would name a customer that no longer exists.
      if (current !== null && current.customer_id === what.id) await setVehicle({ ...current, customer_id: null });
    }
    void vehicles.run();
    void customers.run();
  });

  const vehicleRows = vehicles.data ?? [];
  const customerRows = customers.data ?? [];

  return (
    <div className="page">
      <PageHeader
        title={t("nav.garage")}
        subtitle={t("garage.subtitle")}
        actions={
          tab === "vehicles" ? (
            <Button
              variant="primary"
              icon={<Plus size={15} aria-hidden />}
              label={t("garage.add_vehicle")}
              onClick={() => setEditVehicle(blankVehicle())}
            />
          ) : (
            <Button
              variant="primary"
              icon={<Plus size={15} aria-hidden />}
              label={t("garage.add_customer")}
              onClick={() => setEditCustomer(blankCustomer())}
            />
          )
        }
      />
      <Tabs<Tab>
        items={[
          { id: "vehicles", label: t("garage.vehicles") },
          { id: "customers", label: t("garage.customers") },
        ]}
        value={tab}
        onChange={setTab}
      />
      <ErrorBox error={lastError(vehicles, customers, remove)} />

      {tab === "vehicles" ? (
        <Card flush>
          {vehicleRows.length === 0 ? (
            <EmptyState title={vehicles.loading ? t("common.loading") : t("garage.no_vehicles")} />
          ) : (
            <table className="data-table" data-testid="garage-vehicles">
              <thead>
                <tr>
                  <th>{t("dashboard.vehicle")}</th>
                  <th>{t("vehicle.vin")}</th>
                  <th>{t("vehicle.registration")}</th>
                  <th>{t("garage.customer")}</th>
                  <th />
                  <th />
                </tr>
              </thead>
              <tbody>
                {vehicleRows.map((v) => (
                  <tr key={v.id} data-vehicle-id={v.id ?? undefined}>
                    <td>
                      <span className="inline-row">
                        {orDash(vehicleTitle(v))}
                        {v.is_demo && <Badge tone="warn">DEMO</Badge>}
                      </span>
                    </td>
                    <td className="mono">{orDash(v.vin)}</td>
                    <td className="plate">{orDash(v.registration)}</td>
                    <td>{orDash(customerName(customerRows, v.customer_id))}</td>
                    <td className="nowrap">
                      {current !== null && current.id === v.id ? (
                        <Badge tone="ok">
                          <Check size={11} aria-hidden /> {t("garage.current")}
                        </Badge>
                      ) : (
                        <Button size="sm" label={t("garage.select")} onClick={() => void setVehicle(v)} />
                      )}
                    </td>
                    <td className="row-actions">
                      <RowActions onEdit={() => setEditVehicle(v)} onDelete={() => v.id !== null && setTarget({ kind: "vehicle", id: v.id })} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Card>
      ) : (
        <Card flush>
          {customerRows.length === 0 ? (
            <EmptyState title={customers.loading ? t("common.loading") : t("garage.no_customers")} />
          ) : (
            <table className="data-table" data-testid="garage-customers">
              <thead>
                <tr>
                  <th>{t("garage.name")}</th>
                  <th>{t("garage.phone")}</th>
                  <th>{t("garage.email")}</th>
                  <th>{t("garage.vehicles")}</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {customerRows.map((c) => (
                  <tr key={c.id}>
                    <td>{c.name}</td>
                    <td>{orDash(c.phone)}</td>
                    <td>{orDash(c.email)}</td>
                    <td className="mono">{vehicleCount(vehicleRows, c.id)}</td>
                    <td className="row-actions">
                      <RowActions onEdit={() => setEditCustomer(c)} onDelete={() => c.id !== null && setTarget({ kind: "customer", id: c.id })} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Card>
      )}

      {editVehicle && (
        <VehicleEditor
          initial={editVehicle}
          customers={customerRows}
          onClose={() => setEditVehicle(null)}
          onSaved={() => {
            setEditVehicle(null);
            void vehicles.run();
          }}
        />
      )}
      {editCustomer && (
        <CustomerEditor
          initial={editCustomer}
          onClose={() => setEditCustomer(null)}
          onSaved={() => {
            setEditCustomer(null);
            void customers.run();
          }}
        />
      )}
      <ConfirmDialog
        open={target !== null}
        title={t("garage.delete_title")}
        body={t("garage.delete_body")}
        confirmLabel={t("common.delete")}
        danger
        onCancel={() => setTarget(null)}
        onConfirm={() => {
          if (target) void remove.run(target);
          setTarget(null);
        }}
      />
    </div>
  );
}

function RowActions({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  const { t } = useTranslation();
  return (
    <span className="inline-row">
      <Button size="sm" variant="ghost" icon={<Pencil size={13} />} aria-label={t("common.edit")} title={t("common.edit")} onClick={onEdit} />
      <Button
        size="sm"
        variant="ghost"
        icon={<Trash2 size={13} />}
        aria-label={t("common.delete")}
        title={t("common.delete")}
        onClick={onDelete}
      />
    </span>
  );
}
