// Coding a control unit of the DEMO vehicle by bits, with a verified write, a rejected write and
// a coding-backup file that leaves and re-enters the editor.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import en from "../src/i18n/en";
import sq from "../src/i18n/sq";
import { expect, expectEvent, holdReplies, onDemoConnection, openApp, test } from "./fixtures";

type Texts = typeof en;

async function readUnit(page: Page, texts: Texts, address: string): Promise<void> {
  await page.locator(".sidebar-nav").getByRole("button", { name: texts.nav.long_coding }).click();
  await page.locator(".module-row").filter({ hasText: address }).first().click();
  await page.getByRole("button", { name: texts.long_coding.read }).click();
  await expect(page.getByTestId("original-coding")).toBeVisible();
}

const bit = (page: Page, texts: Texts, n: number) =>
  page.getByRole("button", { name: texts.long_coding.bit_n.replace("{{n}}", String(n)), exact: true });

async function writeWithConfirmation(page: Page, texts: Texts): Promise<void> {
  await page.getByRole("button", { name: texts.long_coding.apply, exact: true }).click();
  const dialog = page.getByRole("dialog");
  for (const box of await dialog.getByRole("checkbox").all()) await box.check();
  await dialog.getByRole("button", { name: texts.long_coding.write_now }).click();
}

onDemoConnection();

test("unit 09 coded by bit 2 of byte 0, written after the confirmation, verified and read back", async ({ page, host }) => {
  await openApp(page, host, "en");
  await readUnit(page, en, "09");
  await expect(page.getByTestId("original-coding")).toHaveText(/^1C 0A 3E 8F/);
  await bit(page, en, 2).click();
  const proposed = page.getByRole("textbox", { name: "Proposed coding" });
  await expect(proposed).toHaveValue(/^180A3E8F/);
  const diff = page.getByTestId("coding-diff");
  await expect(diff.locator("tbody tr")).toHaveCount(1);
  await expect(diff.locator("tbody td").nth(3)).toHaveText("0.2");

  // The confirmation shows the coding before and after; cancelling writes nothing.
  await page.getByRole("button", { name: "Apply", exact: true }).click();
  const change = page.getByRole("dialog").getByTestId("coding-change");
  await expect(change).toContainText("− 1C 0A 3E 8F");
  await expect(change).toContainText("+ 18 0A 3E 8F");
  await expect(change.locator("b")).toHaveText(["18"]);
  await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
  await expect(page.getByTestId("write-report")).toHaveCount(0);

  await writeWithConfirmation(page, en);
  const report = page.getByTestId("write-report");
  await expect(report).toHaveAttribute("data-status", "verified");
  await expect(report).toContainText("Write verified");
  await expect(report.locator("li")).toHaveCount(7);
  // The editor starts over from the coding the unit now holds, and keeps the report.
  await expect(page.getByTestId("original-coding")).toHaveText(/^18 0A 3E 8F/);
  await expect(diff).toHaveCount(0);
  await expect(report).toHaveAttribute("data-status", "verified");
});

test("a write to the protected unit 15 is rejected with its negative response (in Albanian)", async ({ page, host }) => {
  await openApp(page, host, "sq");
  await readUnit(page, sq, "15");
  await bit(page, sq, 0).click();
  await writeWithConfirmation(page, sq);
  const report = page.getByTestId("write-report");
  await expect(report).toHaveAttribute("data-status", "rejected");
  await expect(report).toContainText(sq.write_status.rejected);
  await expect(report.locator(".write-report-detail")).toHaveText(`${sq.common.technical}: nrc_33`);
  await expect(report.locator("li")).toHaveCount(4);
  // The proposal stays for another try.
  await expect(page.getByTestId("coding-diff").locator("tbody tr")).toHaveCount(1);
});

test("the original coding exported as a file and imported back into the proposal", async ({ page, host }) => {
  const folder = mkdtempSync(join(tmpdir(), "karvelo-coding-"));
  try {
    await openApp(page, host, "en");
    await readUnit(page, en, "09");
    const original = (await page.getByTestId("original-coding").innerText()).replaceAll(" ", "");

    await page.locator(".sidebar-nav").getByRole("button", { name: "Coding", exact: true }).click();
    const row = page.getByTestId("backups").locator("tbody tr[data-kind=original]").filter({ hasText: original }).first();
    await row.getByRole("button", { name: "Export" }).click();
    const file = join(folder, "original-09.json");
    await page.getByTestId("path-prompt-input").fill(file);
    await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
    // The dialog closes before the file is written; the page tells when it is.
    await expectEvent(page, `Exported: ${file}`);
    const saved = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
    expect([saved.format, saved.address, saved.coding, saved.name, saved.is_demo]).toEqual([
      "karvelo.coding.v1",
      "09",
      original,
      "original 09",
      true,
    ]);

    await readUnit(page, en, "09");
    await bit(page, en, 7).click();
    await expect(page.getByTestId("coding-diff").locator("tbody tr")).toHaveCount(1);
    await page.getByRole("button", { name: "Import" }).click();
    await page.getByTestId("path-prompt-input").fill(file);
    await page.getByRole("dialog").getByRole("button", { name: "Open" }).click();
    await expect(page.getByRole("textbox", { name: "Proposed coding" })).toHaveValue(original);
    await expect(page.getByTestId("coding-diff")).toHaveCount(0);
    // The import is one step of the history: undo returns to the edit it replaced.
    await page.getByRole("button", { name: "Undo" }).click();
    await expect(page.getByTestId("coding-diff").locator("tbody tr")).toHaveCount(1);

    // A file of another unit is refused and changes nothing.
    await readUnit(page, en, "17");
    await page.getByRole("button", { name: "Import" }).click();
    await page.getByTestId("path-prompt-input").fill(file);
    await page.getByRole("dialog").getByRole("button", { name: "Open" }).click();
    await expect(page.getByRole("alert").filter({ hasText: en.coding_errors.backup_wrong_module })).toBeVisible();
    await expect(page.getByTestId("coding-diff")).toHaveCount(0);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("a proposal saved as a profile is listed beside the original and can be deleted; the original cannot", async ({ page, host }) => {
  await openApp(page, host, "en");
  await readUnit(page, en, "44");
  await bit(page, en, 1).click();
  await page.getByRole("button", { name: "Save as profile" }).click();
  const modal = page.getByRole("dialog");
  const save = modal.getByRole("button", { name: "Save" });
  await modal.getByRole("textbox").fill("   ");
  await expect(save).toBeDisabled();
  await modal.getByRole("textbox").fill("  Winter tyres  ");
  await save.click();
  await expect(modal).toHaveCount(0);

  await page.locator(".sidebar-nav").getByRole("button", { name: "Coding", exact: true }).click();
  const profile = page.getByTestId("backups").locator("tbody tr").filter({ hasText: "020002" });
  await expect(profile).toHaveCount(1);
  await expect(profile).toHaveAttribute("data-kind", "profile");
  await expect(profile.locator(".badge").first()).toHaveText("Winter tyres");
  const original = page.getByTestId("backups").locator("tbody tr[data-kind=original]").filter({ hasText: "000002" });
  await expect(original.getByRole("button", { name: "Delete" })).toHaveCount(0);

  await profile.getByRole("button", { name: "Delete" }).click();
  await expect(profile).toHaveCount(0);
  await expect(original).toHaveCount(1);
});

test("a failed export's error goes when the next action starts, so a later import shows as done", async ({ page, host }) => {
  const folder = mkdtempSync(join(tmpdir(), "karvelo-coding-"));
  const exportTo = async (path: string) => {
    await page.getByRole("button", { name: "Export", exact: true }).click();
    await page.getByTestId("path-prompt-input").fill(path);
    await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
    await expect(page.getByRole("dialog")).toHaveCount(0);
  };
  try {
    await openApp(page, host, "en");
    await readUnit(page, en, "09");
    const file = join(folder, "proposal-09.json");
    await exportTo(file);
    await expectEvent(page, `Exported: ${file}`);
    expect(JSON.parse(readFileSync(file, "utf8")).address).toBe("09");

    // A folder that does not exist: the export fails and says so.
    await bit(page, en, 7).click();
    await exportTo(join(folder, "missing", "proposal-09.json"));
    const alert = page.getByRole("alert");
    await expect(alert).toBeVisible();

    await page.getByRole("button", { name: "Import", exact: true }).click();
    await page.getByTestId("path-prompt-input").fill(file);
    await page.getByRole("dialog").getByRole("button", { name: "Open" }).click();
    await expect(page.getByTestId("coding-diff")).toHaveCount(0);
    await expect(alert).toHaveCount(0);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("while a write runs nothing else reaches the unit, and the write's report stays until new work", async ({ page, host }) => {
  await openApp(page, host, "en");
  await readUnit(page, en, "09");
  await bit(page, en, 2).click();
  const write = await holdReplies(page, "vag_write_coding");
  await writeWithConfirmation(page, en);
  await expect(page.locator(".header-busy")).toHaveText(en.busy.coding_write);

  const read = page.getByRole("button", { name: en.long_coding.read });
  await expect(read).toBeDisabled();
  for (const name of [en.long_coding.undo, en.long_coding.paste, en.long_coding.import]) {
    await expect(page.getByRole("button", { name, exact: true })).toBeDisabled();
  }
  await expect(bit(page, en, 3)).toBeDisabled();
  await expect(page.getByRole("textbox", { name: en.long_coding.proposed })).not.toBeEditable();
  // A press on the disabled read does nothing.
  await read.click({ force: true });

  write.release();
  const report = page.getByTestId("write-report");
  await expect(report).toHaveAttribute("data-status", "verified");
  await expect(page.getByTestId("original-coding")).toHaveText(/^18 0A 3E 8F/);
  await expect(read).toBeEnabled();
  await expect(page.locator(".header-busy")).toHaveCount(0);
  await expect(report).toHaveAttribute("data-status", "verified");
  // Only the technician's own read is logged; the write's re-read tells nothing of its own.
  await page.getByRole("button", { name: "Notifications" }).click();
  await expect(page.locator(".event-text", { hasText: /^Coding of module 09 read/ })).toHaveCount(1);
  await page.getByRole("button", { name: "Notifications" }).click();

  // New work on the proposal ends the report.
  await bit(page, en, 7).click();
  await expect(report).toHaveCount(0);
});

test("a paste the browser refuses says so in the page's language and points to the keyboard", async ({ page, host }) => {
  await openApp(page, host, "sq");
  await page.context().clearPermissions();
  await readUnit(page, sq, "09");
  await page.getByRole("button", { name: sq.long_coding.paste, exact: true }).click();
  const alert = page.getByRole("alert");
  await expect(alert.locator(".callout-title")).toHaveText(sq.long_coding.paste_failed);
  // The browser's own words stay as the technical detail only, never as the sentence.
  await expect(alert.locator(".callout-title")).not.toContainText("Clipboard");
  await expect(alert.locator(".error-technical")).toContainText("NotAllowedError");

  // Typing into the proposal still works.
  const proposed = page.getByRole("textbox", { name: sq.long_coding.proposed });
  await proposed.fill(`18${(await proposed.inputValue()).slice(2)}`);
  await expect(page.getByTestId("coding-diff").locator("tbody tr")).toHaveCount(1);
});
