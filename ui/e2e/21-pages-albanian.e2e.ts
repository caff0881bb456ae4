// In Albanian, the connection, dashboard, identification and garage pages show their texts from the
// translations: the expected Albanian texts are there and no translation key shows raw.
import type { Page } from "@playwright/test";
import en from "../src/i18n/en";
import sq from "../src/i18n/sq";
import { connectDemo, expect, invokeOk, openApp, test } from "./fixtures";

type Tree = { [key: string]: string | Tree };

function keysOf(tree: Tree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([key, value]) =>
    typeof value === "string" ? [prefix + key] : keysOf(value, `${prefix}${key}.`),
  );
}

const KEYS = keysOf(en as unknown as Tree);

async function expectNoRawKeys(page: Page, where: string): Promise<void> {
  const text = await page.locator("main.page-content").innerText();
  expect(text.trim(), `${where} shows something`).not.toBe("");
  expect(
    KEYS.filter((key) => text.includes(key)),
    `translation keys shown raw on ${where}`,
  ).toEqual([]);
}

const open = async (page: Page, label: string) => {
  await page.getByRole("navigation").getByRole("button", { name: label, exact: true }).click();
  await expect(page.locator("h1.page-title")).toHaveText(label);
};

test("the four pages speak Albanian from the translations", async ({ page, host }) => {
  await invokeOk(host, "adapter_disconnect");
  await connectDemo(host);
  await openApp(page, host, "sq");

  await open(page, sq.nav.dashboard);
  await expect(page.getByText(sq.dashboard.recent_sessions)).toBeVisible();
  await expect(page.getByText(sq.connection.demo_connected)).toBeVisible();
  await expectNoRawKeys(page, "the dashboard");
  // The DEMO adapter's protocol and firmware, which the host names in English, read in Albanian.
  const demoProtocol = `ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 ${sq.connection.simulated}`;
  await expect(page.getByTestId("header-connection")).toHaveText(`DEMO · ${demoProtocol}`);
  await expect(page.locator("main.page-content")).toContainText(demoProtocol);
  await expect(page.locator("main.page-content")).not.toContainText("simulated");

  await open(page, sq.nav.connection);
  await expect(page.getByText(sq.connection.troubleshooting)).toBeVisible();
  await expect(page.getByText(sq.connection.tips.t6)).toBeVisible();
  await expect(page.getByText(sq.capabilities.uds_write_multi_frame)).toBeVisible();
  await expect(page.getByText(sq.limitations.limit_demo_synthetic)).toBeVisible();
  await expectNoRawKeys(page, "the connection page");
  await expect(page.locator("main.page-content")).toContainText(demoProtocol);
  await expect(page.locator("main.page-content")).not.toContainText("simulated");

  await open(page, sq.nav.identification);
  await expect(page.getByText(sq.identification.press_read)).toBeVisible();
  await page.getByRole("button", { name: sq.identification.read, exact: true }).click();
  await expect(page.getByText(sq.identification.no_guessing)).toBeVisible();
  await expect(page.getByText(sq.sources.ecu)).toBeVisible();
  await expect(page.locator("main.page-content")).not.toContainText("simulated");
  await page.getByRole("button", { name: sq.identification.save_to_garage }).click();
  await expect(page.getByText(sq.sources.unavailable).first()).toBeVisible();
  await expectNoRawKeys(page, "the identification page");

  await open(page, sq.nav.garage);
  await expect(page.getByText(sq.garage.current, { exact: true })).toBeVisible();
  await page.locator("tr").filter({ hasText: sq.garage.current }).getByRole("button", { name: sq.common.edit }).click();
  await expect(page.getByRole("dialog")).toContainText(sq.vehicle.engine_code);
  await expectNoRawKeys(page, "the vehicle editor");
  await page.getByRole("button", { name: sq.common.cancel }).click();
  await page.getByRole("tab", { name: sq.garage.customers }).click();
  await expect(page.getByText(sq.garage.no_customers).or(page.getByTestId("garage-customers"))).toBeVisible();
  await expectNoRawKeys(page, "the customers tab");

  await invokeOk(host, "adapter_disconnect");
});
