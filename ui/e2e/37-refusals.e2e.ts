// Input the host would refuse is refused in the page first, in words of the page's language that
// say what to change, and the typed text stays where it was typed.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import en from "../src/i18n/en";
import sq from "../src/i18n/sq";
import { connectDemo, expect, invokeOk, openApp, openPage, test } from "./fixtures";

const LANGS = [
  ["sq", sq],
  ["en", en],
] as const;

const fill = (text: string, params: Record<string, string | number>) =>
  Object.entries(params).reduce((out, [key, value]) => out.replace(`{{${key}}}`, String(value)), text);

for (const [lang, texts] of LANGS) {
  test(`the garage editors refuse a huge mileage and a long customer name in words (${lang})`, async ({ page, host }) => {
    await openApp(page, host, lang);
    await openPage(page, texts.nav.garage);

    await page.getByRole("button", { name: texts.garage.add_vehicle }).click();
    const dialog = page.getByRole("dialog");
    const mileage = dialog.locator("input[name=mileage]");
    await mileage.fill("1e30");
    const refusal = fill(texts.refusals.whole_number, { min: 0, max: 9999999 });
    await expect(dialog.getByTestId("save-reasons")).toHaveText(refusal);
    await expect(dialog.getByRole("button", { name: texts.common.save })).toBeDisabled();
    await expect(mileage).toHaveValue("1e30");
    await mileage.fill("123456");
    await expect(dialog.getByTestId("save-reasons")).toHaveCount(0);
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);

    await page.getByRole("tab", { name: texts.garage.customers }).click();
    await page.getByRole("button", { name: texts.garage.add_customer }).click();
    const name = "Ë".repeat(101); // 202 bytes of UTF-8 in 101 letters: one letter too many
    await dialog.locator("input[name=name]").fill(name);
    await expect(dialog.getByTestId("save-reasons")).toHaveText(fill(texts.refusals.name_too_long_wide_one, { count: 1, max: 200 }));
    await expect(dialog.getByRole("button", { name: texts.common.save })).toBeDisabled();
    await dialog.locator("input[name=name]").press("Backspace");
    await dialog.getByRole("button", { name: texts.common.save }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.getByTestId("garage-customers")).toContainText("Ë".repeat(100));
  });
}

test("a profile name over the limit is refused in words and the dialog keeps it; a file that is no text is refused in words", async ({
  page,
  host,
}) => {
  await connectDemo(host);
  const folder = mkdtempSync(join(tmpdir(), "karvelo-refusals-"));
  try {
    await openApp(page, host, "sq");
    await page.locator(".sidebar-nav").getByRole("button", { name: sq.nav.long_coding }).click();
    await page.locator(".module-row").filter({ hasText: "09" }).first().click();
    await page.getByRole("button", { name: sq.long_coding.read }).click();
    await expect(page.getByTestId("original-coding")).toBeVisible();
    await page.getByRole("button", { name: sq.long_coding.save_profile }).click();
    const dialog = page.getByRole("dialog");
    const input = dialog.getByLabel(sq.long_coding.profile_name);
    const name = "Profili i dritave të ditës për Golf 7 ".repeat(4);
    await input.fill(name);
    // 163 bytes in 151 letters: 40 letters must go at its end, some of them ë.
    await expect(dialog).toContainText(fill(sq.refusals.name_too_long_wide_other, { count: 40, max: 120 }));
    await expect(dialog.getByRole("button", { name: sq.common.save })).toBeDisabled();
    await expect(input).toHaveValue(name);

    await input.fill("Dritat e ditës");
    await dialog.getByRole("button", { name: sq.common.save }).click();
    await expect(dialog).toHaveCount(0);

    const binary = join(folder, "coding.json");
    writeFileSync(binary, Buffer.from([0xff, 0xfe, 0x00, 0x7b]));
    await page.getByRole("button", { name: sq.long_coding.import }).click();
    await page.getByTestId("path-prompt-input").fill(binary);
    await dialog.getByRole("button", { name: sq.common.open }).click();
    await expect(page.getByRole("alert").filter({ hasText: sq.refusals.not_utf8 })).toBeVisible();
  } finally {
    rmSync(folder, { recursive: true, force: true });
    await invokeOk(host, "adapter_disconnect");
  }
});
