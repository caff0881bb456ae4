// A technician's first minutes: connect the DEMO adapter, see it on the dashboard, identify the car
// and keep it in the garage; then edit and delete garage records. The host is the worker's, so
// other files may have left sessions, vehicles and customers in it: the journeys find their own
// records and assume nothing about the rest.
import type { Page } from "@playwright/test";
import { expect, invokeOk, openApp, test, type Host } from "./fixtures";

const DEMO_VIN = "DEMVEH00000000001";

interface VehicleRow {
  id: number;
  vin: string;
  model: string;
  registration: string;
  mileage: number | null;
  customer_id: number | null;
  sources: Record<string, string>;
  is_demo: boolean;
}

const nav = (page: Page, label: string) => page.getByRole("navigation").getByRole("button", { name: label, exact: true });
const card = (page: Page, title: string) => page.locator("section.card").filter({ has: page.getByRole("heading", { name: title, exact: true }) });
const vehicles = (host: Host) => invokeOk<VehicleRow[]>(host, "vehicles_list");
const currentVehicleId = async (host: Host) =>
  Number((await invokeOk<Record<string, string>>(host, "settings_get")).current_vehicle_id);

test.describe.configure({ mode: "serial" });

test("connect DEMO, see it on the dashboard, identify the car and keep it in the garage", async ({ page, host }) => {
  // A time-out stored with a fraction once made every connect fail to decode.
  await invokeOk(host, "settings_set", { key: "adapter.timeout_ms", value: "2500.5" });
  await invokeOk(host, "settings_set", { key: "current_vehicle_id", value: "" });
  await invokeOk(host, "adapter_disconnect");
  await openApp(page, host, "en");

  await test.step("the dashboard while disconnected", async () => {
    await expect(card(page, "Connection")).toContainText("Disconnected");
    await expect(card(page, "Vehicle")).toContainText("No vehicle selected");
  });

  await test.step("connect the DEMO adapter on the connection page", async () => {
    await nav(page, "Vehicle Connection").click();
    await expect(page.getByLabel("Port")).toBeVisible();
    await page.getByLabel("Interface type").selectOption("demo");
    await expect(page.getByLabel("Port")).toHaveCount(0);
    await expect(page.getByText("Simulated vehicle", { exact: true })).toBeVisible();
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    // The page's own Disconnect appears only with the connect's reply. Matched loosely, the name
    // would also find the header's "Disconnected" and pass before the host had connected.
    await expect(page.getByRole("button", { name: "Disconnect", exact: true })).toBeVisible();

    const status = await invokeOk<{ session_id: number } | null>(host, "adapter_status");
    expect(status, "the host holds the connection the page shows").not.toBeNull();
    const current = card(page, "Current connection");
    await expect(current).toContainText(`#${status?.session_id}`);
    await expect(current.locator("tr").filter({ hasText: "OBD-II" })).toContainText("Yes");
    await expect(current.locator("tr").filter({ hasText: "KWP2000" })).toContainText("No");
    await expect(current).toContainText("DEMO adapter: all data is synthetic.");
    await expect(page.getByLabel("Interface type")).toBeDisabled();
    await expect(page.getByTestId("header-connection")).toContainText("DEMO");
    // The page stores the choice after the connect has answered, with no word of its own.
    await expect.poll(async () => (await invokeOk<Record<string, string>>(host, "settings_get"))["adapter.kind"]).toBe("demo");
  });

  await test.step("the dashboard shows the connection and the new session first", async () => {
    const status = await invokeOk<{ session_id: number } | null>(host, "adapter_status");
    expect(status, "the host still holds the connection").not.toBeNull();
    await nav(page, "Dashboard").click();
    await expect(card(page, "Connection")).toContainText("DEMO connected");
    const first = page.getByTestId("recent-sessions").locator("tbody tr").first();
    await expect(first).toHaveAttribute("data-session-id", String(status?.session_id));
    await expect(first).toContainText("DEMO");
  });

  await test.step("identification reads the VIN and saves it to the garage", async () => {
    const before = (await vehicles(host)).filter((v) => v.vin === DEMO_VIN).length;
    await nav(page, "Vehicle Identification").click();
    await expect(page.getByText("Press Read to read the VIN and calibration ID.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Save to garage" })).toBeDisabled();
    await page.getByRole("button", { name: "Read", exact: true }).click();
    const read = card(page, "Read from the vehicle");
    await expect(read).toContainText(DEMO_VIN);
    await expect(read).toContainText("From ECU");
    await expect(read).toContainText("DEMOCALID0000001");
    await page.getByRole("button", { name: "Save to garage" }).click();
    await expect(page.getByTestId("header-vehicle")).toContainText(DEMO_VIN);
    await expect(card(page, "Current vehicle record")).toContainText(DEMO_VIN);

    // Saving the same VIN again updates the record it was saved into.
    await page.getByRole("button", { name: "Save to garage" }).click();
    await expect(page.getByTestId("bell-count")).toHaveText("3");
    const saved = await vehicles(host);
    expect(saved.filter((v) => v.vin === DEMO_VIN)).toHaveLength(before + 1);
    const id = await currentVehicleId(host);
    expect(saved.find((v) => v.id === id)).toMatchObject({ vin: DEMO_VIN, is_demo: true, sources: { vin: "ecu" } });
  });

  await test.step("the garage shows the record as the current vehicle", async () => {
    await nav(page, "Customers and Vehicles").click();
    const row = page.locator(`tr[data-vehicle-id="${await currentVehicleId(host)}"]`);
    await expect(row).toContainText(DEMO_VIN);
    await expect(row).toContainText("Current");
    await expect(row).toContainText("DEMO");
  });

  await test.step("disconnect", async () => {
    await nav(page, "Vehicle Connection").click();
    await page.getByRole("button", { name: "Disconnect", exact: true }).click();
    await expect(page.getByTestId("header-connection")).toHaveText("Disconnected");
    await expect(card(page, "Current connection")).toContainText("Disconnected");
    expect(await invokeOk(host, "adapter_status")).toBeNull();
  });
});

test("the garage edits vehicles and customers and deletes them only after a confirmation", async ({ page, host }) => {
  const id = await currentVehicleId(host);
  expect(id, "the first journey left its vehicle current").toBeGreaterThan(0);
  await openApp(page, host, "en");
  await nav(page, "Customers and Vehicles").click();
  const vehicleRows = page.getByTestId("garage-vehicles").locator("tbody tr");
  const demoRow = page.locator(`tr[data-vehicle-id="${id}"]`);
  const customerRow = page.getByTestId("garage-customers").locator("tbody tr").filter({ hasText: "Arben Hoxha" });
  const dialog = page.getByRole("dialog");

  await test.step("a customer needs a name", async () => {
    await page.getByRole("tab", { name: "Customers" }).click();
    await page.getByRole("button", { name: "Add customer" }).click();
    await dialog.getByLabel("Name").fill("   ");
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    await dialog.getByLabel("Name").fill("Arben Hoxha");
    await dialog.getByLabel("Phone").fill("+355 69 000 0000");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(customerRow).toHaveCount(1);
    await expect(customerRow).toContainText("+355 69 000 0000");
  });

  await test.step("editing the current vehicle: VIN check, mileage, customer, sources", async () => {
    await page.getByRole("tab", { name: "Vehicles" }).click();
    await demoRow.getByRole("button", { name: "Edit" }).click();
    await expect(dialog.getByRole("heading", { name: "Edit vehicle" })).toBeVisible();
    const vin = dialog.getByLabel("VIN");
    await expect(dialog.locator(".field").filter({ has: page.getByLabel("VIN") })).toContainText("From ECU");
    await vin.fill("demveh0000000000o");
    await expect(vin).toHaveValue("DEMVEH0000000000O");
    await expect(dialog).toContainText("The VIN must be 17 characters");
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    await vin.fill(DEMO_VIN);
    await expect(dialog.locator(".field").filter({ has: page.getByLabel("VIN") })).toContainText("Manual");
    await dialog.getByLabel("Model", { exact: true }).fill("Golf");
    await dialog.getByLabel("Mileage").fill("12.6");
    await dialog.getByLabel("Customer").selectOption({ label: "Arben Hoxha" });
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toHaveCount(0);

    await expect(demoRow).toContainText("Golf");
    await expect(demoRow).toContainText("Arben Hoxha");
    await expect(page.getByTestId("header-vehicle")).toContainText("Golf");
    const saved = (await vehicles(host)).find((v) => v.id === id);
    const customer = (await invokeOk<{ id: number; name: string }[]>(host, "customers_list")).find((c) => c.name === "Arben Hoxha");
    expect(saved).toMatchObject({ model: "Golf", mileage: 13, customer_id: customer?.id, sources: { vin: "manual", model: "manual" } });
  });

  await test.step("a new vehicle is not current until it is selected", async () => {
    await page.getByRole("button", { name: "Add vehicle" }).click();
    await dialog.getByLabel("Make").fill("Škoda");
    await dialog.getByLabel("Registration").fill("TR 999 ZZ");
    await dialog.getByLabel("Mileage").fill("-5");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toHaveCount(0);
    const skoda = vehicleRows.filter({ hasText: "TR 999 ZZ" });
    await expect(skoda).toContainText("Škoda");
    await expect(demoRow).toContainText("Current");
    expect((await vehicles(host)).find((v) => v.registration === "TR 999 ZZ")?.mileage).toBe(0);
    await skoda.getByRole("button", { name: "Select" }).click();
    await expect(skoda).toContainText("Current");
    await expect(page.getByTestId("header-vehicle")).toContainText("TR 999 ZZ");
  });

  await test.step("deleting asks first; deleting the current vehicle clears it", async () => {
    const skoda = vehicleRows.filter({ hasText: "TR 999 ZZ" });
    await skoda.getByRole("button", { name: "Delete" }).click();
    await expect(dialog).toContainText("Delete record?");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect(skoda).toHaveCount(1);

    await skoda.getByRole("button", { name: "Delete" }).click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect(skoda).toHaveCount(0);
    await expect(page.getByTestId("header-vehicle")).toHaveText("No vehicle selected");
    // The header changes at once; the stored choice follows on the host.
    await expect.poll(async () => (await invokeOk<Record<string, string>>(host, "settings_get")).current_vehicle_id).toBe("");
  });

  await test.step("deleting a customer leaves the vehicle without one", async () => {
    await page.getByRole("tab", { name: "Customers" }).click();
    await expect(customerRow.locator("td").nth(3)).toHaveText("1");
    await customerRow.getByRole("button", { name: "Delete" }).click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect(customerRow).toHaveCount(0);
    await page.getByRole("tab", { name: "Vehicles" }).click();
    await expect(demoRow.locator("td").nth(3)).toHaveText("—");
    expect((await vehicles(host)).find((v) => v.id === id)?.customer_id).toBeNull();
  });
});
