// The adapters page: the interface matrix, the serial ports and named profiles kept on the host.
import { expect, invokeOk, openApp, openPage, test } from "./fixtures";

test("a profile is added from a listed port, shown with its baud rate and deleted again", async ({ page, host }) => {
  // The machine's own ports vary; the page is given one USB adapter to offer.
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name !== "adapter_list_ports") return route.continue();
    await route.fulfill({
      status: 200,
      contentType: "application/json",
      body: JSON.stringify({ ok: [{ name: "/dev/ttyUSB7", kind: "usb", description: "FTDI FT232R (VID 0403 PID 6001)" }] }),
    });
  });
  await openApp(page, host, "en");
  await openPage(page, "Adapters and Interfaces");

  const matrix = page.locator(".card", { hasText: "Interface matrix" }).locator("tbody tr");
  await expect(matrix).toHaveCount(7);
  await expect(matrix.first()).toContainText("ELM327 USB");
  await expect(matrix.first()).toContainText("Implemented");
  await expect(matrix.nth(2)).toContainText("Via ELM327");

  await expect(page.locator(".card", { hasText: "Serial ports" })).toContainText("/dev/ttyUSB7");
  const add = page.getByRole("button", { name: "Add", exact: true });
  await expect(add).toBeDisabled();
  await page.getByLabel("Name").fill("  Bench adapter  ");
  await expect(add).toBeDisabled();
  await page.getByLabel("Port").selectOption("/dev/ttyUSB7");
  await page.getByLabel("Baud rate").selectOption("115200");
  await add.click();

  const row = page.locator(".profile-row", { hasText: "Bench adapter" });
  await expect(row).toContainText("/dev/ttyUSB7 @ 115200");
  await expect(page.getByLabel("Name")).toHaveValue("");
  await expect(page.getByLabel("Baud rate")).toHaveValue("38400");
  const stored = await invokeOk<{ name: string; baud: number }[]>(host, "adapter_profiles_list");
  expect(stored.filter((p) => p.name === "Bench adapter").map((p) => p.baud)).toEqual([115200]);

  await row.getByRole("button", { name: "Delete Bench adapter" }).click();
  await expect(row).toHaveCount(0);
  const left = await invokeOk<{ name: string }[]>(host, "adapter_profiles_list");
  expect(left.some((p) => p.name === "Bench adapter")).toBe(false);
});
