// The battery page on the DEMO adapter, in Albanian: the voltage, the verdict at rest and a
// history chart that grows with every cycle.
import { connectDemo, expect, invokeOk, openApp, openPage, test } from "./fixtures";

test("the DEMO battery at rest: voltage, verdict and a growing chart", async ({ page, host }) => {
  await connectDemo(host);
  try {
    await openApp(page, host, "sq");
    await openPage(page, "Bateria dhe sistemi elektrik");
    await expect(page.getByTestId("battery-volts")).toHaveText("—");

    await page.getByRole("button", { name: "Monitorimi", exact: true }).click();
    // The DEMO adapter's supply is 12.35–12.45 V.
    await expect(page.getByTestId("battery-volts")).toHaveText(/^12\.(3[5-9]|4[0-5]) V$/);
    await expect(page.getByText(/^Tensioni i adaptorit: 12\.\d\d V$/)).toBeVisible();
    await expect(page.getByText(/^Tensioni i modulit të kontrollit: 1[34]\.\d\d V$/)).toBeVisible();
    const verdict = page.getByTestId("battery-verdict");
    await expect(verdict).toHaveAttribute("data-verdict", /^rest_(good|half)$/);
    await expect(verdict.locator(".callout-title")).toHaveText(/^Bateria rreth (75%|50% — karikojeni)$/);

    // The chart grows by one point a cycle; a busy machine may draw several cycles at once, so
    // the journey waits for at least so many points, never for an exact passing count.
    const chart = page.locator(".time-chart");
    const points = async () => Number((await chart.getAttribute("data-points")) ?? "0");
    await expect.poll(points).toBeGreaterThanOrEqual(2);
    const seen = await points();
    await expect.poll(points).toBeGreaterThan(seen);
    await expect(chart.locator(".u-legend")).toContainText("Tensioni i adaptorit");

    // With the engine running the same voltage is a low charging voltage.
    await page.getByLabel("Motori në punë").check();
    await expect(verdict).toHaveAttribute("data-verdict", "charging_low");

    await page.getByRole("button", { name: "Pauzë", exact: true }).click();
    await expect(page.getByRole("button", { name: "Monitorimi", exact: true })).toBeVisible();
  } finally {
    await invokeOk(host, "adapter_disconnect");
  }
});
