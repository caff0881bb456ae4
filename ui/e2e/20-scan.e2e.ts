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

test("a scan of an earlier connection stays, marked with its time, until a new scan replaces it", async ({ page, host }) => {
  await openApp(page, host, "en");
  await openPage(page, "Full Scan");
  await page.getByRole("button", { name: "Start scan" }).click();
  const rows = page.locator(".data-table tbody tr");
  await expect(rows).toHaveCount(11);
  const earlier = page.getByTestId("scan-earlier");
  await expect(earlier).toHaveCount(0);

  await test.step("disconnect and connect again on the connection page", async () => {
    await openPage(page, "Vehicle Connection");
    await page.getByRole("button", { name: "Disconnect", exact: true }).click();
    await expect(page.getByTestId("header-connection")).toHaveText("Disconnected");
    await page.getByLabel("Interface type").selectOption("demo");
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    await expect(page.getByRole("button", { name: "Disconnect", exact: true })).toBeVisible();
  });

  await test.step("the kept scan says it is from the earlier connection, and when it was made", async () => {
    await openPage(page, "Full Scan");
    await expect(rows).toHaveCount(11);
    await expect(page.locator(".callout", { has: earlier })).toContainText("Scan of an earlier connection");
    await expect(earlier).toHaveText(/^Made on .*\d{1,2}:\d\d.* on an earlier connection/);
    await openPage(page, "Control Modules");
    const list = page.locator(".module-list");
    const engine = list.locator(".module-row", { hasText: "Engine" }).locator(".badge");
    await expect(engine).toHaveText("OK");
    await expect(engine).toHaveClass(/tone-neutral/);
    await expect(engine).toHaveAttribute("title", /^Marks from the scan of .*, an earlier connection$/);
    await expect(page.getByTestId("modules-earlier-scan")).toBeVisible();
  });

  await test.step("a new scan replaces it and is current again", async () => {
    await openPage(page, "Full Scan");
    await page.getByRole("button", { name: "Start scan" }).click();
    // The mark goes only when the new scan's result has come in.
    await expect(earlier).toHaveCount(0);
    await openPage(page, "Control Modules");
    await expect(page.locator(".module-list .module-row", { hasText: "Engine" }).locator(".badge")).toHaveClass(/tone-ok/);
    await expect(page.getByTestId("modules-earlier-scan")).toHaveCount(0);
  });
});
