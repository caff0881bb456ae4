import { describe, expect, it } from "vitest";
import { blankVehicle, type Vehicle } from "../../frame/types";
import { canSaveCustomer, customerName, vehicleCount, vehicleTitle, type Customer } from "./garage";

const vehicle = (change: Partial<Vehicle>): Vehicle => ({ ...blankVehicle(), ...change });
const customers: Customer[] = [
  { id: 1, name: "Anna", phone: "", email: "", notes: "" },
  { id: 2, name: "Bert", phone: "", email: "", notes: "" },
];

describe("garage rows", () => {
  it.each([
    [{ make: "Škoda", model: "Octavia", model_year: "2019" }, "Škoda Octavia 2019"],
    [{ make: "Škoda", model_year: "2019" }, "Škoda 2019"],
    [{}, ""],
  ])("vehicle %j is named %j", (change, title) => {
    expect(vehicleTitle(vehicle(change))).toBe(title);
  });

  it("names the customer of a vehicle, nothing for none or an unknown id", () => {
    expect(customerName(customers, 2)).toBe("Bert");
    expect(customerName(customers, null)).toBe("");
    expect(customerName(customers, 9)).toBe("");
  });

  it("counts the listed vehicles of each customer", () => {
    const vehicles = [vehicle({ id: 1, customer_id: 1 }), vehicle({ id: 2, customer_id: 1 }), vehicle({ id: 3, customer_id: null })];
    expect(vehicleCount(vehicles, 1)).toBe(2);
    expect(vehicleCount(vehicles, 2)).toBe(0);
    expect(vehicleCount(vehicles, null)).toBe(0);
  });

  it("saves a customer only with a name that is more than blanks", () => {
    expect(canSaveCustomer({ ...customers[0], name: "   " })).toBe(false);
    expect(canSaveCustomer({ ...customers[0], name: " Anna " })).toBe(true);
  });
});
