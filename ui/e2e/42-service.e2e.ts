// A guided service procedure on the DEMO vehicle: its preconditions and confirmation gate the run,
// and the page plays the host's ladder of stages through to "verified".
import { expect, onDemoConnection, openApp, test } from "./fixtures";

onDemoConnection();

test("the DEMO oil service reset runs through its ladder", async ({ page, host }) => {
  await openApp(page, host, "en");
  await page.getByRole("button", { name: "Service Functions", exact: true }).click();
  const card = page.locator(".card", { hasText: "DEMO oil service reset" });
  await card.getByRole("button", { name: "Details" }).click();

  const dialog = page.getByRole("dialog", { name: "DEMO oil service reset" });
  const run = dialog.getByRole("button", { name: "Run", exact: true });
  // No equipment for this one, so no equipment heading.
  await expect(dialog.getByText("Equipment", { exact: true })).toHaveCount(0);
  await dialog.getByRole("checkbox", { name: "Ignition on" }).check();
  await dialog.getByRole("checkbox", { name: "Engine off" }).check();
  await expect(run).toBeDisabled();
  await dialog.getByRole("checkbox", { name: "Run procedure" }).check();
  await expect(run).toBeEnabled();
  await run.click();

  const stage = (name: string) => dialog.locator(`[data-stage="${name}"]`);
  for (const name of ["request_sent", "ecu_accepted", "running", "ecu_reported_completion", "verified"]) {
    await expect(stage(name)).toHaveAttribute("data-mark", "done");
  }
  await expect(run).toBeEnabled();
  await dialog.getByRole("button", { name: "Close" }).click();
  await page.getByRole("button", { name: "Notifications" }).click();
  await expect(page.locator(".event-text", { hasText: "DEMO oil service reset: Result verified" })).toHaveCount(1);

  // Opened again, the dialog starts over.
  await card.getByRole("button", { name: "Details" }).click();
  await expect(dialog.locator('[data-mark="done"]')).toHaveCount(0);
  await expect(dialog.getByRole("checkbox", { name: "Ignition on" })).not.toBeChecked();
});

test("a procedure without a verified definition cannot be run", async ({ page, host }) => {
  await openApp(page, host);
  await page.getByRole("button", { name: "Testet e daljeve", exact: true }).click();
  const card = page.locator(".card", { hasText: /^Testi i daljes: ventilatori i ftohjes/ });
  // On the DEMO vehicle a procedure for real vehicles has two reasons against it.
  await expect(card.locator(".reason-list li")).toHaveText([
    "Kërkon një automjet të vërtetë.",
    "Nuk ka përkufizim të verifikuar të ECU — nevojitet një grup të dhënash i licencuar ose verifikim.",
  ]);
  await card.getByRole("button", { name: "Hollësitë" }).click();

  const dialog = page.getByRole("dialog", { name: "Testi i daljes: ventilatori i ftohjes" });
  for (const box of await dialog.getByRole("checkbox").all()) {
    if (await box.isEnabled()) await box.check();
  }
  await expect(dialog.getByRole("checkbox", { name: "Ekzekuto procedurën" })).toBeDisabled();
  await expect(dialog.getByRole("button", { name: "Ekzekuto", exact: true })).toBeDisabled();
  await expect(dialog.getByText("Nuk mund të ekzekutohet tani")).toBeVisible();
});
