// Every page of the navigation opens in both languages, disconnected and on the DEMO adapter,
// without a script error and without a translation key shown in place of its text.
import en from "../src/i18n/en";
import { connectDemo, expect, invokeOk, openApp, test, type Host } from "./fixtures";
import type { Page } from "@playwright/test";

const GROUPS = Object.keys(en).join("|");
// A key as the translator would show it when it has no text: a group, a dot, a key.
const RAW_KEY = new RegExp(`(?<![\\w/.-])(?:${GROUPS})\\.[a-z0-9_]+(?:\\.[a-z0-9_]+)*(?![\\w/.-])`, "g");

async function visitEveryPage(page: Page, host: Host, lang: "sq" | "en"): Promise<void> {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await openApp(page, host, lang);
  const nav = page.getByRole("navigation").locator("button.nav-item");
  const count = await nav.count();
  expect(count).toBeGreaterThan(0);
  for (let i = 0; i < count; i++) {
    const item = nav.nth(i);
    const label = (await item.innerText()).trim();
    await item.click();
    await expect(item).toHaveAttribute("aria-current", "page");
    const main = page.locator("main.page-content");
    await expect(main.locator(".page-title").first(), `page ${label}`).toBeVisible();
    // Let the page's first fetches answer before its text is read.
    await expect(main.locator(".btn[aria-busy=true]")).toHaveCount(0);
    const text = await main.innerText();
    expect(text.match(RAW_KEY) ?? [], `raw keys on ${label} (${lang})`).toEqual([]);
  }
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
