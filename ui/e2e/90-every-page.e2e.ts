// Every page of the navigation opens in both languages, disconnected and on the DEMO adapter,
// without a script error and without a translation key shown in place of its text.
import en from "../src/i18n/en";
import { connectDemo, expect, forEveryPage, invokeOk, openApp, test, type Host } from "./fixtures";
import type { Page } from "@playwright/test";

const GROUPS = Object.keys(en).join("|");
// A key as the translator would show it when it has no text: a group, a dot, a key.
const RAW_KEY = new RegExp(`(?<![\\w/.-])(?:${GROUPS})\\.[a-z0-9_]+(?:\\.[a-z0-9_]+)*(?![\\w/.-])`, "g");

async function visitEveryPage(page: Page, host: Host, lang: "sq" | "en"): Promise<void> {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await openApp(page, host, lang);
  await forEveryPage(page, async (label) => {
    const text = await page.locator("main.page-content").innerText();
    expect(text.match(RAW_KEY) ?? [], `raw keys on ${label} (${lang})`).toEqual([]);
  });
  expect(errors, "script errors").toEqual([]);
}

test("every page in Albanian without a connection", async ({ page, host }) => {
  test.setTimeout(180_000);
  await visitEveryPage(page, host, "sq");
});

test("every page in English on the DEMO adapter", async ({ page, host }) => {
  test.setTimeout(180_000);
  await connectDemo(host);
  try {
    await visitEveryPage(page, host, "en");
  } finally {
    await invokeOk(host, "adapter_disconnect");
    await invokeOk(host, "settings_set", { key: "language", value: "sq" });
  }
});
