// The generic OBD-II trouble codes of the DEMO vehicle, in Albanian and in English, with the
// freeze frame, the monitor tests and clearing behind the confirmation.
import type { Page } from "@playwright/test";
import { expect, onDemoConnection, openApp, openPage, test } from "./fixtures";

onDemoConnection();

const codeRows = (page: Page) => page.locator(".card .data-table tbody tr");

/** No translation key may reach the screen as its raw path. */
async function expectNoRawKeys(page: Page) {
  const text = await page.locator("main").innerText();
  expect(text).not.toMatch(/\b(dtc|scan|ecu|modules|pids|common|events|errors)\.[a-z_]+/);
}

test("the codes of every kind carry their titles in the chosen language, with the freeze frame", async ({
  page,
  host,
}) => {
  await openApp(page, host, "sq");
  await openPage(page, "Kodet e defekteve");
  await expect(page.getByText("Shtypni Lexo për të lexuar kodet e defekteve.")).toBeVisible();
  await expect(page.getByRole("button", { name: "Fshi kodet OBD" })).toBeDisabled();
  await page.getByRole("button", { name: "Lexo kodet" }).click();

  await expect(page.getByRole("tab")).toHaveText([
    "Të konfirmuara (2)",
    "Në pritje (1)",
    "Të përhershme (1)",
    "Korniza e ngrirë",
    "Testet e monitorimit",
  ]);
  await expect(codeRows(page).locator("td:first-child")).toHaveText(["P0171", "P0300"]);
  await expect(codeRows(page).first()).toContainText("Përzierja shumë e varfër (Banka 1)");
  await expect(codeRows(page).first().locator("td")).toHaveText([
    "P0171",
    /Përzierja shumë e varfër \(Banka 1\)/,
    "0171",
    "7E8",
  ]);
  await expectNoRawKeys(page);

  await page.getByRole("tab", { name: "Në pritje (1)" }).click();
  await expect(codeRows(page)).toHaveCount(1);
  await expect(codeRows(page)).toContainText("P0420");
  await expect(codeRows(page)).toContainText("Efikasiteti i sistemit të katalizatorit nën kufirin e lejuar (Banka 1)");
  await page.getByRole("tab", { name: "Të përhershme (1)" }).click();
  await expect(codeRows(page).locator("td:first-child")).toHaveText(["P0171"]);

  await page.getByRole("tab", { name: "Korniza e ngrirë" }).click();
  await expect(page.getByTestId("ff-trigger")).toHaveText("Shkaktuar nga: P0171");
  await expectNoRawKeys(page);

  // The same codes in English once the language changes.
  await page.getByRole("button", { name: "English" }).click();
  await expect(page.getByTestId("ff-trigger")).toHaveText("Triggered by: P0171");
  await expect(codeRows(page)).toHaveText([
    /Calculated engine load\s*54\.9 %/,
    /Coolant temperature\s*83 °C/,
    /Engine speed\s*750 rpm/,
    /Vehicle speed\s*45 km\/h/,
  ]);
  await page.getByRole("tab", { name: "Confirmed (2)" }).click();
  await expect(codeRows(page).first()).toContainText("System Too Lean (Bank 1)");
  await expect(codeRows(page).nth(1)).toContainText("Random/Multiple Cylinder Misfire Detected");

  await page.getByRole("tab", { name: "Monitor tests" }).click();
  await expect(page.getByText("On-board monitor test results (mode 06) are available on CAN vehicles only.")).toBeVisible();
  await expect(codeRows(page).first().locator("td")).toHaveText(["01", "80", "0A", "300", "0", "1000", "Pass"]);
  await expect(codeRows(page).nth(1).locator("td")).toHaveText(["02", "81", "0A", "1040", "0", "1000", "Fail"]);
  await expectNoRawKeys(page);

  await page.getByRole("button", { name: "Notifications" }).click();
  const event = page.locator(".event-row").first();
  await expect(event.locator(".event-text")).toHaveText("Codes read: 2 confirmed");
  await expect(event.locator(".event-level")).toHaveText("WARN");
  await page.getByRole("button", { name: "Notifications" }).click();
});

test("clearing the OBD codes needs all three statements and leaves only the permanent code", async ({ page, host }) => {
  await openApp(page, host, "en");
  await openPage(page, "Fault Codes");
  await page.getByRole("button", { name: "Read codes" }).click();
  await expect(page.getByRole("tab", { name: "Confirmed (2)" })).toBeVisible();

  await page.getByRole("button", { name: "Clear OBD codes" }).click();
  const dialog = page.getByRole("dialog", { name: "Clear trouble codes?" });
  const confirm = dialog.getByRole("button", { name: "Clear codes" });
  await expect(dialog.getByRole("checkbox")).toHaveCount(3);
  await dialog.getByRole("checkbox", { name: "The cause of the faults has been repaired." }).check();
  await dialog.getByRole("checkbox", { name: "I have recorded the codes and their freeze frames." }).check();
  await expect(confirm).toBeDisabled();
  await dialog.getByRole("checkbox", { name: "The engine is off and the ignition is on." }).check();
  await confirm.click();

  await expect(page.getByRole("tab").first()).toHaveText("Confirmed (0)");
  await expect(page.getByRole("tab").nth(1)).toHaveText("Pending (0)");
  await expect(page.getByRole("tab").nth(2)).toHaveText("Permanent (1)");
  await expect(page.getByText("No fault codes found.")).toBeVisible();
  await page.getByRole("button", { name: "Notifications" }).click();
  await expect(page.locator(".event-text", { hasText: "OBD codes cleared (acknowledged by 7E8)" })).toHaveCount(1);
});

test("a kind the vehicle refuses shows its error in its own tab while the others show their codes", async ({
  page,
  host,
}) => {
  await openApp(page, host, "en");
  // A vehicle without mode 0A and a freeze frame without a triggering code.
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name !== "obd_read_dtcs") return route.continue();
    const reply = (await (await route.fetch()).json()) as { ok: Record<string, unknown> };
    reply.ok.permanent = { error: { code: "not_supported.mode_0a", message: "not supported: mode_0a" } };
    reply.ok.freeze_frame = { ok: { dtc: null, values: [] } };
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(reply) });
  });
  try {
    await openPage(page, "Fault Codes");
    await page.getByRole("button", { name: "Read codes" }).click();
    await expect(page.getByRole("tab")).toHaveText([
      "Confirmed (2)",
      "Pending (1)",
      "Permanent",
      "Freeze frame",
      "Monitor tests",
    ]);
    await expect(codeRows(page)).toHaveCount(2);
    await page.getByRole("tab", { name: "Permanent" }).click();
    await expect(page.getByRole("alert")).toContainText("not_supported.mode_0a");
    await page.getByRole("tab", { name: "Freeze frame" }).click();
    await expect(page.getByTestId("ff-trigger")).toHaveText("Triggered by: —");
  } finally {
    await page.unrouteAll({ behavior: "wait" });
  }
});
