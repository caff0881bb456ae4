// The technician's choices live on the host: language, theme and units survive a reload.
import type { Page } from "playwright-core";
import { assert, assertEqual, waitForStartUp, type Host, type Journey } from "./harness";

async function setOnHost(host: Host, pairs: [string, string][]): Promise<void> {
  for (const [key, value] of pairs) {
    assertEqual((await host.invoke("settings_set", { key, value })).err, undefined, `settings_set ${key}`);
  }
}

async function switchAndReload(page: Page, host: Host): Promise<void> {
  await page.getByRole("button", { name: "English" }).click();
  await page.waitForFunction(() => document.documentElement.lang === "en");
  assertEqual(await page.getByTestId("header-connection").innerText(), "Disconnected", "header in English");

  // The settings page stores these the same way: one settings_set per key.
  await setOnHost(host, [
    ["theme", "light"],
    ["units.temperature", "F"],
  ]);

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
  assertEqual([stored.language, stored.theme, stored["units.temperature"]], ["en", "light", "F"], "stored settings");
}

export const journeys: Journey[] = [
  {
    name: "switching to English, the light theme and °F survive a reload",
    needs: ["settings_get", "settings_set", "adapter_status"],
    async run({ page, host }) {
      await page.goto(host.url);
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome");
      try {
        await switchAndReload(page, host);
      } finally {
        // Back to the defaults for the journeys that follow.
        await setOnHost(host, [
          ["language", "sq"],
          ["theme", "dark"],
          ["units.temperature", "C"],
        ]);
      }
    },
  },
];
