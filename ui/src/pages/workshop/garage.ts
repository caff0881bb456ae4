// Rules of the garage page: how its rows name vehicles and customers.
import type { Vehicle } from "../../frame/types";

export interface Customer {
  id: number | null;
  name: string;
  phone: string;
  email: string;
  notes: string;
}

export const blankCustomer = (): Customer => ({ id: null, name: "", phone: "", email: "", notes: "" });

/** Make, model and model year, the filled ones joined by blanks. */
export function vehicleTitle(vehicle: Vehicle): string {
  return [vehicle.make, vehicle.model, vehicle.model_year].filter((part) => part !== "").join(" ");
}

/** The name of the vehicle's customer; empty when it has none or the list lacks it. */
export function customerName(customers: readonly Customer[], customerId: number | null): string {
  if (customerId === null) return "";
  return customers.find((c) => c.id === customerId)?.name ?? "";
}

/** How many of the listed vehicles belong to the customer. */
export function vehicleCount(vehicles: readonly Vehicle[], customerId: number | null): number {
  return customerId === null ? 0 : vehicles.filter((v) => v.customer_id === customerId).length;
}

/** A customer can be saved once its name holds more than blanks. */
export const canSaveCustomer = (customer: Customer): boolean => customer.name.trim() !== "";

/** What a delete confirmation is about. */
export type DeleteTarget = { kind: "vehicle"; id: number } | { kind: "customer"; id: number };
