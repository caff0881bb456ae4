// Dialogs close only by Escape and their close button: neither a click beside them nor the
// second click of a double-click on the button that opened them throws their content away.
// Form dialogs submit on Enter; start-and-pause buttons take a double-click as one start.
import type { Locator, Page } from "@playwright/test";
import { expect, invokeOk, onDemoConnection, openApp, openPage, test } from "./fixtures";

onDemoConnection();

/** A click on the dimmed backdrop, well away from the dialog in the middle. */
async function clickBeside(page: Page): Promise<void> {
  await page.mouse.click(8, 300);
}

/** The number of samples a chart holds now. */
async function points(chart: Locator): Promise<number> {
  return Number((await chart.getAttribute("data-points")) ?? "0");
}

test("a confirmation opened by a double-click stays open, also after a click beside it", async ({ page, host }) => {
  await openApp(page, host, "en");
  const dialog = page.getByRole("dialog");

  await test.step("one-click: Enable", async () => {
    await openPage(page, "One-Click Coding");
    const card = page.locator('[data-procedure="demo.bcm.coming_home"]');
    const enable = card.getByRole("button", { name: "Enable", exact: true });
    const disable = card.getByRole("button", { name: "Disable", exact: true });
    // Whichever way the unit stands now, one of the two opens the confirmation.
    const opener = (await enable.isEnabled()) ? enable : disable;
    await opener.dblclick();
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole("checkbox")).toHaveCount(3);
    await clickBeside(page);
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole("checkbox")).toHaveCount(3);
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
  });

  await test.step("long coding: Apply", async () => {
    await openPage(page, "VAG Long Coding");
    await page.locator(".module-row").filter({ hasText: "09" }).first().click();
    await page.getByRole("button", { name: "Read coding" }).click();
    await page.getByRole("button", { name: "Bit 2", exact: true }).click();
    await page.getByRole("button", { name: "Apply", exact: true }).dblclick();
    await expect(dialog.getByTestId("coding-change")).toContainText("+ 18 0A 3E 8F");
    await clickBeside(page);
    await expect(dialog.getByTestId("coding-change")).toContainText("+ 18 0A 3E 8F");
    await dialog.getByRole("button", { name: "Close" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByTestId("write-report")).toHaveCount(0);
  });

  await test.step("service: Details, with what was ticked", async () => {
    await openPage(page, "Service Functions");
    await page.locator(".card", { hasText: "DEMO oil service reset" }).getByRole("button", { name: "Details" }).dblclick();
    const details = page.getByRole("dialog", { name: "DEMO oil service reset" });
    await details.getByRole("checkbox", { name: "Ignition on" }).check();
    await clickBeside(page);
    await expect(details.getByRole("checkbox", { name: "Ignition on" })).toBeChecked();
    await page.keyboard.press("Escape");
    await expect(details).toHaveCount(0);
  });
});

test("a half-filled editor survives a click beside it, and Enter saves it", async ({ page, host }) => {
  await openApp(page, host, "en");
  const dialog = page.getByRole("dialog");
  const plate = "DLG 424 AA";

  await openPage(page, "Customers and Vehicles");
  await page.getByRole("button", { name: "Add vehicle" }).dblclick();
  await dialog.getByLabel("Make").fill("Škoda");
  await dialog.getByLabel("Registration").fill(plate);
  await clickBeside(page);
  await expect(dialog.getByLabel("Make")).toHaveValue("Škoda");
  await dialog.getByLabel("Registration").press("Enter");
  await expect(dialog).toHaveCount(0);
  await expect(page.getByTestId("garage-vehicles").locator("tbody tr").filter({ hasText: plate })).toContainText("Škoda");
  const saved = (await invokeOk<{ id: number; registration: string }[]>(host, "vehicles_list")).find((v) => v.registration === plate);
  expect(saved).toBeDefined();
  await invokeOk(host, "vehicle_delete", { id: saved!.id });

  await test.step("the profile dialog saves on Enter too", async () => {
    await openPage(page, "VAG Long Coding");
    await page.locator(".module-row").filter({ hasText: "44" }).first().click();
    await page.getByRole("button", { name: "Read coding" }).click();
    await page.getByRole("button", { name: "Save as profile" }).click();
    await dialog.getByLabel("Profile name").fill("Enter key");
    await clickBeside(page);
    await dialog.getByLabel("Profile name").press("Enter");
    await expect(dialog).toHaveCount(0);
    await page.getByRole("button", { name: "Notifications" }).click();
    await expect(page.locator(".event-text", { hasText: "Enter key" })).toHaveCount(1);
    const profile = (await invokeOk<{ id: number; name: string }[]>(host, "backups_list")).find((b) => b.name === "Enter key");
    expect(profile).toBeDefined();
    await invokeOk(host, "backup_delete", { id: profile!.id });
  });
});

test("a double-click on Start or Monitor starts polling and leaves it running", async ({ page, host }) => {
  await openApp(page, host, "en");

  await openPage(page, "Live Data");
  await page.getByRole("checkbox", { name: "0C Engine speed" }).check();
  await page.getByRole("button", { name: "Start", exact: true }).dblclick();
  const chart = page.getByTestId("live-charts").locator(".time-chart").first();
  await expect.poll(() => points(chart)).toBeGreaterThanOrEqual(3);
  await expect(page.getByRole("button", { name: "Pause", exact: true })).toBeVisible();
  await page.getByRole("button", { name: "Pause", exact: true }).click();
  await expect(page.getByRole("button", { name: "Start", exact: true })).toBeVisible();

  await openPage(page, "Battery and Electrical System");
  await page.getByRole("button", { name: "Monitor", exact: true }).dblclick();
  const history = page.locator(".time-chart");
  await expect.poll(() => points(history)).toBeGreaterThanOrEqual(2);
  await expect(page.getByRole("button", { name: "Pause", exact: true })).toBeVisible();
});

test("Escape closes only the top one of two stacked dialogs", async ({ page, host }) => {
  const name = "Stacked dialogs";
  await invokeOk(host, "recording_save", {
    name,
    startedAt: 1_700_000_000_000,
    endedAt: 1_700_000_001_000,
    data: JSON.stringify({ pids: [12], samples: [{ t: 1_700_000_000_000, p12: 800 }], is_demo: true }),
  });
  await openApp(page, host, "en");
  await openPage(page, "Live Data");
  await page.getByRole("button", { name: "Recordings", exact: true }).click();
  const recordings = page.getByRole("dialog", { name: "Recordings" });
  const row = recordings.getByRole("row").filter({ hasText: name });
  await row.getByRole("button", { name: "CSV", exact: true }).click();
  // The path question opens over the recordings list.
  const path = page.getByRole("dialog", { name: "Save" });
  await path.getByTestId("path-prompt-input").fill("/tmp/half typed");
  await expect(page.getByRole("dialog")).toHaveCount(2);

  await page.keyboard.press("Escape");
  await expect(path).toHaveCount(0);
  await expect(recordings).toBeVisible();
  await expect(row).toHaveCount(1);
  // The list below is still in use: its CSV asks for a path again, with a fresh field.
  await row.getByRole("button", { name: "CSV", exact: true }).click();
  await expect(path.getByTestId("path-prompt-input")).toHaveValue("");
  await path.getByRole("button", { name: "Close" }).click();
  await expect(recordings).toBeVisible();

  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog")).toHaveCount(0);
});
