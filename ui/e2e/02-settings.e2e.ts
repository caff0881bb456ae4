// The technician's choices live on the host: language, theme and units survive a reload.
import { expect, invokeOk, openApp, test, waitForStartUp, type Host } from "./fixtures";

async function setOnHost(host: Host, pairs: [string, string][]): Promise<void> {
  for (const [key, value] of pairs) await invokeOk(host, "settings_set", { key, value });
}

test("switching to English, the light theme and °F survive a reload", async ({ page, host }) => {
  await openApp(page, host);
  try {
    await page.getByRole("button", { name: "English" }).click();
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    await expect(page.getByTestId("header-connection")).toHaveText("Disconnected");
    // The page switches at once and stores the choice after; a reload before it would lose it.
    await expect.poll(async () => (await invokeOk<Record<string, string>>(host, "settings_get")).language).toBe("en");

    // The settings page stores these the same way: one settings_set per key.
    await setOnHost(host, [
      ["theme", "light"],
      ["units.temperature", "F"],
    ]);

    await page.reload();
    expect(await waitForStartUp(page)).toBe("shell");
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    await expect(page.getByTestId("header-vehicle")).toHaveText("No vehicle selected");
    await expect(page.getByRole("button", { name: "English" })).toHaveAttribute("aria-pressed", "true");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(243, 245, 248)");
    const stored = await invokeOk<Record<string, string>>(host, "settings_get");
    expect([stored.language, stored.theme, stored["units.temperature"]]).toEqual(["en", "light", "F"]);
  } finally {
    // Back to the defaults for the journeys that follow on this worker's host.
    await setOnHost(host, [
      ["language", "sq"],
      ["theme", "dark"],
      ["units.temperature", "C"],
    ]);
  }
});
