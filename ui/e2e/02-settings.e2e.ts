// The technician's choices live on the host: language, theme and units survive a reload.
import { assert, assertEqual, waitForStartUp, type Journey } from "./harness";

export const journeys: Journey[] = [
  {
    name: "switching to English, the light theme and °F survive a reload",
    needs: ["settings_get", "settings_set", "adapter_status"],
    async run({ page, host }) {
      await page.goto(host.url);
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome");

      await page.getByRole("button", { name: "English" }).click();
      await page.waitForFunction(() => document.documentElement.lang === "en");
      assertEqual(await page.getByTestId("header-connection").innerText(), "Disconnected", "header in English");

      // The settings page stores these the same way: one settings_set per key.
      for (const [key, value] of [
        ["theme", "light"],
        ["units.temperature", "F"],
      ]) {
        assertEqual((await host.invoke("settings_set", { key, value })).err, undefined, `settings_set ${key}`);
      }

      await page.reload();
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome after reload");
      assertEqual(await page.evaluate(() => document.documentElement.lang), "en", "language after reload");
      assertEqual(await page.evaluate(() => document.documentElement.dataset.theme), "light", "theme after reload");
      assertEqual(await page.getByTestId("header-vehicle").innerText(), "No vehicle selected", "vehicle text");
      assert(
        await page.getByRole("button", { name: "English" }).evaluate((b) => b.getAttribute("aria-pressed") === "true"),
        "English chosen",
      );
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assertEqual(background, "rgb(243, 245, 248)", "light page background");
      const stored = (await host.invoke("settings_get")).ok as Record<string, string>;
      assertEqual(
        [stored.language, stored.theme, stored["units.temperature"]],
        ["en", "light", "F"],
        "stored settings",
      );

      // Back to the defaults for the journeys that follow.
      await page.getByRole("button", { name: "Shqip" }).click();
      await page.waitForFunction(() => document.documentElement.lang === "sq");
      await host.invoke("settings_set", { key: "theme", value: "dark" });
      await host.invoke("settings_set", { key: "units.temperature", value: "C" });
      assertEqual(((await host.invoke("settings_get")).ok as Record<string, string>).language, "sq", "language reset");
    },
  },
];
