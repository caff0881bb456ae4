// The control-unit scan on the DEMO vehicle: every catalogue unit with its fault count, the
// silent ones as not answering, and a click through to the control-unit page.
import { expect, onDemoConnection, openApp, openPage, test } from "./fixtures";

onDemoConnection();

test("the scan lists every unit with its faults, the silent ones as not answering, and keeps its result", async ({
  page,
  host,
}) => {
  await openApp(page, host, "en");
  await openPage(page, "Full Scan");
  await expect(page.getByText("No scan yet")).toBeVisible();
  await page.getByRole("button", { name: "Start scan" }).click();

  const summary = page.getByTestId("scan-summary");
  await expect(summary.locator(".badge")).toHaveText(["8 modules responded", "3 not responding", /^\d+\.\d s$/, "DEMO"]);
  const rows = page.locator(".data-table tbody tr");
  await expect(rows.locator("td:first-child")).toHaveText(["01", "02", "03", "08", "09", "15", "16", "17", "19", "44", "5F"]);
  const row = (address: string) => rows.filter({ has: page.locator("td:first-child", { hasText: address }) });
  await expect(row("01").locator("td")).toHaveText(["01", "Engine", "DEMO01ENGINE", "D001", "OK", "1 fault"]);
  await expect(row("02").locator("td").last()).toHaveText("No faults");
  await expect(row("03").locator("td").last()).toHaveText("1 fault");
  for (const silent of ["08", "16", "5F"]) {
    await expect(row(silent).locator("td")).toHaveText([silent, /.+/, "—", "—", "Not responding", "—"]);
  }
  await expect(row("01").locator(".badge.tone-err")).toHaveCount(1);
  await expect(row("02").locator(".badge.tone-ok")).toHaveCount(1);

  await page.getByRole("button", { name: "Notifications" }).click();
  const event = page.locator(".event-row").first();
  await expect(event.locator(".event-text")).toHaveText("Scan finished: 8 modules, 4 faults");
  await expect(event.locator(".event-level")).toHaveText("WARN");
  await page.getByRole("button", { name: "Notifications" }).click();

  // The result outlives the page: back on the scan after another page, it is still there.
  await openPage(page, "Fault Codes");
  await openPage(page, "Full Scan");
  await expect(rows).toHaveCount(11);

  // A silent unit leads nowhere; one that answered opens the control-unit page on itself.
  await row("08").click();
  await expect(page.locator(".page-title")).toHaveText("Full Scan");
  await row("03").click();
  await expect(page.locator(".page-title")).toHaveText("Control Modules");
  await expect(page.locator(".card-title", { hasText: "03 — Identification" })).toBeVisible();
  const list = page.locator(".module-list");
  await expect(list.getByRole("button", { pressed: true })).toContainText("Brakes (ABS/ESP)");
  // The list marks what the scan found.
  await expect(list.locator(".module-row", { hasText: "Engine" }).locator(".badge")).toHaveText("OK");
  await expect(list.locator(".module-row", { hasText: "Climate control" }).locator(".badge")).toHaveText("—");
});
