// Long work goes on while the technician opens other pages: coming back shows it still running
// and then its result, a second start is impossible meanwhile, and the header stays busy until
// the last piece of work has ended.
import { expect, holdReplies, onDemoConnection, openApp, openPage, test } from "./fixtures";

onDemoConnection();

const DEMO_VIN = "DEMVEH00000000001";

test("a slow scan left for other pages and come back to runs once and shows its result", async ({ page, host }) => {
  await openApp(page, host, "en");
  const scan = await holdReplies(page, "vag_scan");
  const identification = await holdReplies(page, "obd_vehicle_info");
  const busy = page.locator(".header-busy");

  await openPage(page, "Full Scan");
  await page.getByRole("button", { name: "Start scan" }).click();
  await expect(busy).toHaveText("Scanning…");
  await expect(page.getByRole("button", { name: "Scanning…" })).toBeDisabled();

  await test.step("another long action meanwhile keeps the header busy until both have ended", async () => {
    await openPage(page, "Vehicle Identification");
    await page.getByRole("button", { name: "Read", exact: true }).click();
    await expect(busy).toHaveText("Reading the vehicle identification…");
    identification.release();
    await expect(page.locator(".card", { hasText: "Read from the vehicle" })).toContainText(DEMO_VIN);
    // The scan is still running: its text comes back, it does not go.
    await expect(busy).toHaveText("Scanning…");
  });

  await test.step("back on the scan page the scan still runs and cannot be started again", async () => {
    await openPage(page, "Fault Codes");
    await openPage(page, "Full Scan");
    const button = page.getByRole("button", { name: "Scanning…" });
    await expect(button).toBeDisabled();
    await button.click({ force: true });
    await openPage(page, "Dashboard");
    await openPage(page, "Full Scan");
    await expect(page.getByRole("button", { name: "Scanning…" })).toBeDisabled();
  });

  await test.step("the scan's end shows its result and ends the busy text", async () => {
    scan.release();
    await expect(page.getByTestId("scan-summary").locator(".badge").first()).toHaveText("8 modules responded");
    await expect(page.locator(".data-table tbody tr")).toHaveCount(11);
    await expect(page.getByRole("button", { name: "Start scan" })).toBeEnabled();
    await expect(busy).toHaveCount(0);
    expect(scan.calls()).toBe(1);
    await page.getByRole("button", { name: "Notifications" }).click();
    await expect(page.locator(".event-text", { hasText: "Scan finished" })).toHaveCount(1);
  });

  await test.step("the identification read while away is still shown on its page", async () => {
    await openPage(page, "Vehicle Identification");
    await expect(page.locator(".card", { hasText: "Read from the vehicle" })).toContainText(DEMO_VIN);
    expect(identification.calls()).toBe(1);
  });
});

test("a coding write finished while another page was shown leaves its report and the re-read coding", async ({ page, host }) => {
  await openApp(page, host, "en");
  await openPage(page, "VAG Long Coding");
  await page.locator(".module-row").filter({ hasText: "09" }).first().click();
  await page.getByRole("button", { name: "Read coding" }).click();
  const original = page.getByTestId("original-coding");
  await expect(original).not.toBeEmpty();
  const before = (await original.textContent()) ?? "";

  // Flip bit 2 of byte 0, then write it with the reply held back.
  await page.getByRole("button", { name: "Bit 2", exact: true }).click();
  const write = await holdReplies(page, "vag_write_coding");
  await page.getByRole("button", { name: "Apply", exact: true }).click();
  const dialog = page.getByRole("dialog");
  for (const box of await dialog.getByRole("checkbox").all()) await box.check();
  await dialog.getByRole("button", { name: "Write now" }).click();
  await expect(page.locator(".header-busy")).toHaveText("Writing the coding…");

  await openPage(page, "Coding");
  write.release();
  await expect(page.locator(".header-busy")).toHaveCount(0);
  await openPage(page, "VAG Long Coding");
  await expect(page.locator(".coding-address")).toHaveText("09");
  await expect(page.getByTestId("write-report")).toHaveAttribute("data-status", "verified");
  // The editor starts over from the coding read back after the verified write.
  await expect(original).not.toHaveText(before);
  await expect(page.getByText("No changes")).toBeVisible();
  expect(write.calls()).toBe(1);
});
