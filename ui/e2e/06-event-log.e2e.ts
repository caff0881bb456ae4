// A setting the host refuses keeps its local value but is reported in the event log, so the
// technician learns that it will not survive a restart; the bell counts such events up to 99.
import { expect, invokeOk, openApp, test } from "./fixtures";

test("a refused setting warns in the event log; the bell stops at 99 and opening the log clears it", async ({ page, host }) => {
  // A hundred clicks, each a refused write and an event: longer than a usual journey.
  test.setTimeout(180_000);
  await openApp(page, host);
  // The host refuses every settings write from here on.
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name !== "settings_set") return route.continue();
    await route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({ err: { code: "value_too_large", message: "value_too_large" } }),
    });
  });

  try {
    await page.getByRole("button", { name: "English" }).click();
    const bell = page.getByTestId("bell-count");
    await expect(bell).toHaveText("1");
    // The local choice stays: the interface is in English although the host kept nothing.
    await expect(page.locator("html")).toHaveAttribute("lang", "en");

    await page.getByRole("button", { name: "Notifications" }).click();
    const row = page.locator(".event-row").first();
    await expect(row.locator(".event-level")).toHaveText("WARN");
    await expect(row.locator(".event-text")).toHaveText(
      "Setting language was not saved (value_too_large: value_too_large); it will be lost on restart",
    );
    await expect(bell).toHaveCount(0);
    await page.getByRole("button", { name: "Notifications" }).click();

    // 100 more refused writes: the bell shows at most 99.
    for (let i = 0; i < 100; i++) {
      await page.getByRole("button", { name: i % 2 === 0 ? "Shqip" : "English" }).click();
    }
    await expect(bell).toHaveText("99");
    await page.getByRole("button", { name: /Njoftimet|Notifications/ }).click();
    await expect(page.locator(".event-row")).toHaveCount(101);
    await expect(bell).toHaveCount(0);
    await expect(page.locator(".event-level", { hasText: "WARN" }).first()).toBeVisible();
  } finally {
    await page.unrouteAll({ behavior: "wait" });
    await invokeOk(host, "settings_set", { key: "language", value: "sq" });
  }
});
