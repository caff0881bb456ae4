// Reading data identifiers of one unit of the DEMO vehicle: one at a time on the adaptations
// page, the identification set on the ECU-information page.
import { connectDemo, expect, invokeOk, openApp, test } from "./fixtures";

test.beforeEach(async ({ host }) => {
  await connectDemo(host);
});

test.afterEach(async ({ host }) => {
  await invokeOk(host, "adapter_disconnect");
});

test("the part number of the body module is read on the adaptations page", async ({ page, host }) => {
  await openApp(page, host);
  await page.getByRole("button", { name: "Adaptimet", exact: true }).click();
  const field = page.getByTestId("did-field");
  const read = page.getByRole("button", { name: "Lexo", exact: true });
  await expect(page.getByText("Ende asnjë lexim në këtë seancë.")).toBeVisible();

  // Nothing can be read before a unit is chosen.
  await field.fill("F187");
  await expect(read).toBeDisabled();
  await page.locator(".module-row", { hasText: "09" }).click();
  await field.fill("f18");
  await expect(field).toHaveValue("F18");
  await expect(read).toBeDisabled();
  await field.pressSequentially("7");
  await expect(field).toHaveValue("F187");
  await read.click();

  const result = page.getByTestId("did-result");
  await expect(result.locator(".kv-row", { hasText: "Identifikuesi i të dhënave (DID)" }).locator("dd")).toHaveText("F187");
  await expect(result.locator(".kv-row", { hasText: "ASCII" }).locator("dd")).toHaveText("DEMO09CENTRL");
  await expect(result.locator(".kv-row", { hasText: "Gjatësia" }).locator("dd")).toHaveText("12");
  await expect(result.getByText("DEMO", { exact: true })).toBeVisible();

  // A quick identifier fills the field; a refused read shows its error and adds no row.
  await page.getByRole("button", { name: "F18C", exact: true }).click();
  await expect(field).toHaveValue("F18C");
  await field.fill("F1A3");
  await read.click();
  await expect(page.getByText("nrc_31", { exact: false })).toBeVisible();
  await expect(result).toHaveCount(0);
  const rows = page.getByTestId("session-reads").locator("tbody tr");
  await expect(rows).toHaveCount(1);
  await expect(rows.first().locator("td").nth(1)).toHaveText("F187");
});

test("the ECU-information page reads eight rows of a present unit and one of an absent unit", async ({ page, host }) => {
  await openApp(page, host, "en");
  await page.getByRole("button", { name: "ECU Information", exact: true }).click();
  await expect(page.getByText("Choose a control module")).toBeVisible();

  await page.locator(".module-row", { hasText: "01" }).click();
  await expect(page.getByText("Press Read all to read the module's identification.")).toBeVisible();
  await page.getByRole("button", { name: "Read all", exact: true }).click();
  const rows = page.getByTestId("ecu-info-rows").locator("tbody tr");
  await expect(rows).toHaveCount(8);
  await expect(page.getByRole("button", { name: "Read all", exact: true })).toBeEnabled();
  await expect(rows.locator("td:first-child")).toHaveText(["F187", "F189", "F191", "F1A3", "F197", "F18C", "F190", "0600"]);
  const f187 = page.locator('tr[data-did="F187"] td');
  await expect(f187.nth(1)).toHaveText("Part number");
  await expect(f187.nth(2)).toHaveText("DEMO01ENGINE");
  await expect(f187.nth(3)).toHaveText("44454D4F3031454E47494E45");
  const f1a3 = page.locator('tr[data-did="F1A3"] td');
  await expect(f1a3.nth(2)).toHaveText("nrc_31");
  await expect(f1a3.nth(3)).toHaveText("—");
  await expect(page.locator('tr[data-did="F190"] td').nth(1)).toHaveText("VIN");

  // The DEMO vehicle has no climate control: its part number has no answer, and that ends the read.
  await page.locator(".module-row", { hasText: "08" }).click();
  await expect(page.getByTestId("ecu-info-rows")).toHaveCount(0);
  await page.getByRole("button", { name: "Read all", exact: true }).click();
  await expect(page.getByRole("button", { name: "Read all", exact: true })).toBeEnabled();
  await expect(rows).toHaveCount(1);
  await expect(rows.first().locator("td").nth(2)).toHaveText("no_data");
});
