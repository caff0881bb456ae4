// One control unit of the DEMO vehicle: identification, fault memory with titles and status bits,
// and clearing behind the confirmation.
import { expect, holdReplies, onDemoConnection, openApp, openPage, test } from "./fixtures";

onDemoConnection();

test("the brakes unit is identified, its fault read and cleared after the confirmation", async ({ page, host }) => {
  await openApp(page, host, "en");
  await openPage(page, "Control Modules");
  await expect(page.getByText("Choose a control module")).toBeVisible();
  const list = page.locator(".module-list");
  await list.getByRole("button", { name: /Brakes/ }).click();

  const identification = page.locator(".card", { hasText: "03 — Identification" });
  await expect(identification).toContainText("Press Identify to read the module's identification.");
  await identification.getByRole("button", { name: "Identify" }).click();
  const facts = identification.locator(".kv-list dd");
  await expect(facts).toHaveText(["DEMO ABS", "DEMO03BRAKES", "D001", "DEMO-HW", "DEMO0000001", "1A2B3C4D5E", "UDS / ISO-TP"]);

  const memory = page.locator(".card", { hasText: "Fault memory" });
  const clear = memory.getByRole("button", { name: "Clear codes" });
  await expect(memory).toContainText("Press Read to read the trouble codes.");
  await expect(clear).toBeDisabled();
  await memory.getByRole("button", { name: "Read codes" }).click();
  const fault = memory.locator(".data-table tbody tr");
  await expect(fault).toHaveCount(1);
  await expect(fault.locator("td").first()).toHaveText("C0035-00");
  await expect(fault).toContainText("Left Front Wheel Speed Sensor Circuit");
  await expect(fault.locator(".dtc-status .mono")).toHaveText("0x09");
  await expect(fault.locator(".dtc-status .badge")).toHaveText(["Test failed", "Confirmed"]);
  await expect(fault.locator(".dtc-status .badge.tone-err")).toHaveCount(2);

  await clear.click();
  const dialog = page.getByRole("dialog", { name: "Clear trouble codes?" });
  const confirm = dialog.getByRole("button", { name: "Clear codes" });
  await expect(dialog).toContainText("The fault memory of this module will be erased.");
  await dialog.getByRole("checkbox", { name: "The cause of the faults has been repaired." }).check();
  await expect(confirm).toBeDisabled();
  await dialog.getByRole("checkbox", { name: "I have recorded the codes and their freeze frames." }).check();
  await confirm.click();
  await expect(dialog).toHaveCount(0);
  // Read again after the clear: the memory is empty.
  await expect(memory.getByText("No fault codes found.")).toBeVisible();
  await page.getByRole("button", { name: "Notifications" }).click();
  await expect(page.locator(".event-text").first()).toHaveText("Fault memory of module 03 cleared");
  await page.getByRole("button", { name: "Notifications" }).click();

  // Another unit starts empty; a manufacturer-specific code has no generic title.
  await list.getByRole("button", { name: /Central electrics/ }).click();
  await expect(page.locator(".card", { hasText: "09 — Identification" })).toContainText("Press Identify");
  await expect(memory).toContainText("Press Read to read the trouble codes.");
  await memory.getByRole("button", { name: "Read codes" }).click();
  await expect(memory.locator(".data-table tbody tr")).toContainText("B1234-00");
  await expect(memory.locator(".data-table tbody tr")).toContainText(
    "Manufacturer-specific code — no definition available",
  );

  // A unit the DEMO vehicle lacks does not answer.
  await list.getByRole("button", { name: /Climate control/ }).click();
  const absent = page.locator(".card", { hasText: "08 — Identification" });
  await absent.getByRole("button", { name: "Identify" }).click();
  // Its failure in words, with the host's code only as the technical detail.
  await expect(absent.locator(".callout")).toHaveText(
    /^Not responding\s*No response \(ECU absent or request not supported\)\.\s*Technical detail: no_data$/,
  );
});

test("identifying a unit, reading its fault memory and reading the trouble codes each say what runs", async ({ page, host }) => {
  await openApp(page, host, "en");
  const busy = page.locator(".header-busy");
  const steps: [string, string, () => Promise<void>, string][] = [
    ["vag_identify", "Control Modules", () => page.getByRole("button", { name: "Identify" }).click(), "Identifying the module…"],
    ["vag_read_dtcs", "Control Modules", () => page.locator(".card", { hasText: "Fault memory" }).getByRole("button", { name: "Read codes" }).click(), "Reading the module's faults…"],
    ["obd_read_dtcs", "Fault Codes", () => page.getByRole("button", { name: "Read codes" }).click(), "Reading the trouble codes…"],
  ];
  for (const [command, where, press, text] of steps) {
    await openPage(page, where);
    if (where === "Control Modules") await page.locator(".module-list").getByRole("button", { name: /Brakes/ }).click();
    const held = await holdReplies(page, command);
    await press();
    await expect(busy).toHaveText(text);
    held.release();
    await expect(busy).toHaveCount(0);
    await page.unroute("**/invoke");
  }
});
