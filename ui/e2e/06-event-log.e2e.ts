// A setting the host refuses keeps its local value but is reported in the event log, so the
// technician learns that it will not survive a restart; the bell counts such events up to 99.
import { assert, assertEqual, waitForStartUp, type Journey } from "./harness";

export const journeys: Journey[] = [
  {
    name: "a refused setting warns in the event log; the bell stops at 99 and opening the log clears it",
    needs: ["settings_get", "adapter_status"],
    async run({ page, host }) {
      await page.goto(host.url);
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome");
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

      await page.getByRole("button", { name: "English" }).click();
      const bell = page.getByTestId("bell-count");
      await bell.waitFor();
      assertEqual(await bell.innerText(), "1", "bell after one refused write");
      // The local choice stays: the interface is in English although the host kept nothing.
      assertEqual(await page.evaluate(() => document.documentElement.lang), "en", "local language");

      await page.getByRole("button", { name: "Notifications" }).click();
      const row = page.locator(".event-row").first();
      assertEqual(await row.locator(".event-level").innerText(), "WARN", "level");
      assertEqual(
        await row.locator(".event-text").innerText(),
        "Setting language was not saved (value_too_large: value_too_large); it will be lost on restart",
        "event text",
      );
      assertEqual(await bell.count(), 0, "no count while the log is open");
      await page.getByRole("button", { name: "Notifications" }).click();

      // 100 more refused writes: the bell shows at most 99.
      for (let i = 0; i < 100; i++) {
        await page.getByRole("button", { name: i % 2 === 0 ? "Shqip" : "English" }).click();
      }
      await page.locator('[data-testid="bell-count"]').filter({ hasText: "99" }).waitFor();
      await page.getByRole("button", { name: /Njoftimet|Notifications/ }).click();
      assertEqual(await page.locator(".event-row").count(), 101, "every event listed");
      assertEqual(await bell.count(), 0, "opening the log clears the count");
      assert(await page.locator(".event-level", { hasText: "WARN" }).count(), "warn rows");
    },
  },
];
