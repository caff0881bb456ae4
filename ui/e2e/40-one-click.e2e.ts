// The one-click page on the DEMO vehicle: the host's verdict decides the buttons, an apply goes
// through the confirmation and the verified write, and the card shows the unit's new state.
import sq from "../src/i18n/sq";
import { expect, invokeOk, onDemoConnection, openApp, openPage, test } from "./fixtures";

const COMING_HOME = '[data-procedure="demo.bcm.coming_home"]';

test("without a connection no procedure can run", async ({ page, host }) => {
  await invokeOk(host, "adapter_disconnect");
  await openApp(page, host, "en");
  await page.getByRole("button", { name: "One-Click Coding", exact: true }).click();
  const cards = page.getByTestId("procedure-card");
  await expect(cards).toHaveCount(4);
  for (const card of await cards.all()) {
    await expect(card.getByText("Not connected to a vehicle.")).toBeVisible();
    await expect(card.getByRole("button", { name: "Enable", exact: true })).toBeDisabled();
    await expect(card.getByRole("button", { name: "Disable", exact: true })).toBeDisabled();
    await expect(card.getByTestId("procedure-state")).toHaveText("Unknown");
  }
  // The category filter keeps only its own procedures and says so when none is left.
  await page.getByTestId("category-filter").selectOption("indicators");
  await expect(cards).toHaveCount(1);
  await page.getByTestId("category-filter").selectOption("wipers");
  await expect(cards).toHaveCount(0);
  await expect(page.getByText("No procedures in this category.")).toBeVisible();
});

test.describe("on the DEMO vehicle", () => {
  onDemoConnection();

  test("coming-home lighting is switched off and on again, each time verified", async ({ page, host }) => {
    await openApp(page, host, "en");
    await page.getByRole("button", { name: "One-Click Coding", exact: true }).click();
    const card = page.locator(COMING_HOME);
    const state = card.getByTestId("procedure-state");
    const enable = card.getByRole("button", { name: "Enable", exact: true });
    const disable = card.getByRole("button", { name: "Disable", exact: true });
    // The simulated unit comes with the lighting on: only switching it off is offered.
    await expect(state).toHaveText("Enabled");
    await expect(enable).toBeDisabled();
    await expect(disable).toBeEnabled();

    const apply = async (button: typeof enable) => {
      await button.click();
      const dialog = page.getByRole("dialog", { name: "Coming Home lighting (DEMO)" });
      const write = dialog.getByRole("button", { name: "Write now" });
      await expect(write).toBeDisabled();
      for (const box of await dialog.getByRole("checkbox").all()) await box.check();
      await write.click();
      await expect(dialog).toHaveCount(0);
    };

    await apply(disable);
    await expect(card.getByTestId("write-report")).toHaveAttribute("data-status", "verified");
    await expect(state).toHaveText("Disabled");
    await expect(enable).toBeEnabled();
    await expect(disable).toBeDisabled();

    await apply(enable);
    await expect(state).toHaveText("Enabled");
    await expect(card.getByTestId("write-report")).toHaveAttribute("data-status", "verified");
    await expect(card.getByText("Write verified")).toBeVisible();

    await page.getByRole("button", { name: "Notifications" }).click();
    await expect(page.locator(".event-text", { hasText: "Procedure demo.bcm.coming_home: Write verified" })).toHaveCount(2);
  });

  test("the ECU's refusal comes back as a report, not as a page error", async ({ page, host }) => {
    await openApp(page, host);
    await page.getByRole("button", { name: "Kodimi me një klik", exact: true }).click();
    const card = page.locator('[data-procedure="demo.airbag.passenger_deactivation"]');
    await card.getByRole("button", { name: "Aktivizo", exact: true }).click();
    const dialog = page.getByRole("dialog");
    for (const box of await dialog.getByRole("checkbox").all()) await box.check();
    // A high-risk procedure is confirmed with the danger button.
    await dialog.locator(".btn-danger").click();
    await expect(card.getByTestId("write-report")).toHaveAttribute("data-status", "rejected");
    await expect(card.getByTestId("write-report")).toContainText("nrc_33");
    await expect(card.getByTestId("procedure-state")).toHaveText("Çaktivizuar");
    // The DEMO definition's source is told in Albanian too.
    await expect(card.locator(".kv-list")).toContainText(sq.one_click.source_demo);
    await expect(card.locator(".kv-list")).not.toContainText("simulator only");
  });

  test("a switch written here leaves no page showing the unit's old coding", async ({ page, host }) => {
    await openApp(page, host, "en");
    // Unit 09 read on the long-coding page, with an edit under way, and identified on the modules page.
    await openPage(page, "VAG Long Coding");
    await page.locator(".module-row").filter({ hasText: "09" }).first().click();
    await page.getByRole("button", { name: "Read coding" }).click();
    const original = page.getByTestId("original-coding");
    await expect(original).toHaveText(/^1C 0A 3E 8F/);
    await page.getByRole("button", { name: "Bit 7", exact: true }).click();

    await openPage(page, "Control Modules");
    await page.locator(".module-list").getByRole("button", { name: /Central electrics/ }).click();
    const identification = page.locator(".card", { hasText: "09 — Identification" });
    await identification.getByRole("button", { name: "Identify" }).click();
    await expect(identification.locator(".kv-list")).toContainText("1C0A3E8F");

    await openPage(page, "One-Click Coding");
    const card = page.locator(COMING_HOME);
    await card.getByRole("button", { name: "Disable", exact: true }).click();
    const dialog = page.getByRole("dialog");
    for (const box of await dialog.getByRole("checkbox").all()) await box.check();
    await dialog.getByRole("button", { name: "Write now" }).click();
    await expect(card.getByTestId("write-report")).toHaveAttribute("data-status", "verified");
    await expect(card.getByTestId("procedure-state")).toHaveText("Disabled");

    await openPage(page, "Control Modules");
    await expect(identification).toContainText("Press Identify to read the module's identification.");
    await expect(identification).not.toContainText("1C0A3E8F");

    await openPage(page, "VAG Long Coding");
    await expect(page.locator(".coding-address")).toHaveText("09");
    await expect(original).toHaveCount(0);
    await expect(page.getByText("Unit 09 was written from another page")).toBeVisible();
    await page.getByRole("button", { name: "Read coding" }).click();
    await expect(original).toHaveText(/^18 0A 3E 8F/);
    // A change made from the fresh read is written, not refused as made on an old coding.
    await page.getByRole("button", { name: "Bit 2", exact: true }).click();
    await page.getByRole("button", { name: "Apply", exact: true }).click();
    const confirm = page.getByRole("dialog");
    for (const box of await confirm.getByRole("checkbox").all()) await box.check();
    await confirm.getByRole("button", { name: "Write now" }).click();
    await expect(page.getByTestId("write-report")).toHaveAttribute("data-status", "verified");
    await expect(original).toHaveText(/^1C 0A 3E 8F/);

    // And the one-click card shows the state the long-coding write left.
    await openPage(page, "One-Click Coding");
    await expect(card.getByTestId("procedure-state")).toHaveText("Enabled");
  });
});
