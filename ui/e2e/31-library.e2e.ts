// The library is an offline reference in the interface language; its search reads both languages.
import { expect, openApp, openPage, test } from "./fixtures";

test("searching the library for misfire finds P0300 to P0306 in Albanian too", async ({ page, host }) => {
  await openApp(page, host, "sq");
  await openPage(page, "Biblioteka teknike");
  const search = page.getByRole("searchbox", { name: "Kërko kod ose titull…" });
  await search.fill("Misfire");
  const codes = page.locator(".data-table tbody tr td:first-child");
  await expect(codes).toHaveText(["P0300", "P0301", "P0302", "P0303", "P0304", "P0305", "P0306"]);

  await page.getByRole("tab", { name: "Modulet e kontrollit" }).click();
  const engine = page.locator(".data-table tbody tr").first();
  await expect(engine).toContainText("01");
  await expect(engine).toContainText("0x7E0");
  await expect(page.locator(".data-table tbody tr")).toHaveCount(11);
});
