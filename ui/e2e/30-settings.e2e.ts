// The data tab keeps the workshop safe: a backup, a refused restore that changes nothing, a
// restore that brings the earlier state back, and the data export.
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerPathPrompt, connectDemo, expect, expectEvent, invokeOk, openApp, openPage, test, waitForStartUp } from "./fixtures";

test("backup, a refused restore, a restore of the backup and the data export", async ({ page, host }) => {
  const backupPath = join(host.dataHome, "workshop-backup.sqlite");
  const textPath = join(host.dataHome, "notes.sqlite");
  const exportPath = join(host.dataHome, "export.json");
  writeFileSync(textPath, "this is a text file, not a database\n");
  await invokeOk(host, "settings_set", { key: "workshop.name", value: "Before the backup" });

  await openApp(page, host, "en");
  await openPage(page, "Settings");
  await page.getByRole("tab", { name: "Data" }).click();
  await expect(page.locator(".kv-row", { hasText: "Database file" })).toContainText("karvelo.sqlite");

  await page.getByRole("button", { name: "Back up database" }).click();
  await answerPathPrompt(page, backupPath);
  await expectEvent(page, `Database backup saved: ${backupPath}`);
  expect(statSync(backupPath).size).toBeGreaterThan(0);

  // A change after the backup, then a restore from a file that is no backup: refused, nothing changes.
  await invokeOk(host, "settings_set", { key: "workshop.name", value: "After the backup" });
  await page.getByRole("button", { name: "Restore database" }).click();
  await answerPathPrompt(page, textPath);
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Restore database" }).click();
  await expect(page.getByRole("alert")).toContainText("invalid_backup");
  await expect(page.locator("header.app-header")).toBeVisible();
  expect((await invokeOk<Record<string, string>>(host, "settings_get"))["workshop.name"]).toBe("After the backup");

  // The backup itself: the interface starts again and shows the state of the backup.
  await page.getByRole("button", { name: "Restore database" }).click();
  await answerPathPrompt(page, backupPath);
  await dialog.getByRole("button", { name: "Restore database" }).click();
  await expect(page.getByRole("tab", { name: "Data" })).toHaveCount(0);
  expect(await waitForStartUp(page)).toBe("shell");
  await openPage(page, "Settings");
  await page.getByRole("tab", { name: "Reports" }).click();
  await expect(page.getByLabel("Workshop name")).toHaveValue("Before the backup");

  await page.getByRole("tab", { name: "Data" }).click();
  await page.getByRole("button", { name: "Export all data (JSON)" }).click();
  await answerPathPrompt(page, exportPath);
  await expectEvent(page, `Exported: ${exportPath}`);
  const exported = JSON.parse(readFileSync(exportPath, "utf8")) as Record<string, unknown>;
  expect(typeof exported).toBe("object");
  expect(Object.keys(exported)).toContain("vehicles");
});

test("restore is offered only without a connection; the number fields clamp what is typed", async ({ page, host }) => {
  await openApp(page, host, "en");
  await openPage(page, "Settings");
  await page.getByRole("tab", { name: "Adapter" }).click();
  const timeout = page.getByLabel("Adapter time-out");
  await timeout.fill("50");
  await timeout.blur();
  await expect(timeout).toHaveValue("200");
  await expect.poll(async () => (await invokeOk<Record<string, string>>(host, "settings_get"))["adapter.timeout_ms"]).toBe("200");
  await timeout.fill("");
  await timeout.blur();
  await expect(timeout).toHaveValue("2000");

  await connectDemo(host);
  try {
    await page.reload();
    expect(await waitForStartUp(page)).toBe("shell");
    await openPage(page, "Settings");
    await page.getByRole("tab", { name: "Data" }).click();
    await expect(page.getByRole("button", { name: "Restore database" })).toBeDisabled();
    await expect(page.getByText("Disconnect the interface before restoring.")).toBeVisible();
  } finally {
    await invokeOk(host, "adapter_disconnect");
  }
});
