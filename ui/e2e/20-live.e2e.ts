// Live data on the DEMO adapter: values and charts that follow the polling, recordings that are
// saved, played back and exported, and a recording that survives a refused save.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "@playwright/test";
import sq from "../src/i18n/sq";
import { answerPathPrompt, connectDemo, expect, expectEvent, invokeOk, openApp, openPage, test, type Host } from "./fixtures";

interface RecordingRow {
  id: number;
  name: string;
}

test.beforeEach(async ({ host }) => {
  await connectDemo(host);
});

test.afterEach(async ({ host }) => {
  await invokeOk(host, "adapter_disconnect");
});

async function openLive(page: Page, host: Host): Promise<void> {
  await openApp(page, host, "en");
  await openPage(page, "Live Data");
  await expect(page.getByRole("checkbox", { name: "0C Engine speed" })).toBeVisible();
}

async function choose(page: Page, ...labels: string[]): Promise<void> {
  for (const label of labels) await page.getByRole("checkbox", { name: label }).check();
}

/** The number of samples a chart holds now. */
async function points(chart: Locator): Promise<number> {
  return Number((await chart.getAttribute("data-points")) ?? "0");
}

/** Waits until the chart has drawn `more` further samples than it had. */
async function waitForCycles(chart: Locator, more: number): Promise<number> {
  const before = await points(chart);
  await expect.poll(() => points(chart)).toBeGreaterThanOrEqual(before + more);
  return points(chart);
}

async function recordings(host: Host): Promise<RecordingRow[]> {
  return invokeOk<RecordingRow[]>(host, "recordings_list");
}

async function recordingData(host: Host, id: number): Promise<{ pids: number[]; samples: { t: number }[]; is_demo: boolean }> {
  const row = await invokeOk<{ data: string }>(host, "recording_get", { id });
  return JSON.parse(row.data);
}

test("three PIDs polled live: values, one chart each, and pause", async ({ page, host }) => {
  await openLive(page, host);
  await expect(page.getByText("Choose parameters")).toBeVisible();
  await choose(page, "0C Engine speed", "0D Vehicle speed", "05 Coolant temperature");
  await expect(page.getByTestId("live-selected-count")).toHaveText("3 of 8 selected");

  await page.getByRole("button", { name: "Start", exact: true }).click();
  const table = page.getByTestId("live-table");
  await expect(table.locator('tr[data-pid="12"] .live-value')).toHaveText(/^\d+ rpm$/);
  await expect(table.locator('tr[data-pid="13"] .live-value')).toHaveText(/^\d+(\.\d)? km\/h$/);
  await expect(table.locator('tr[data-pid="5"] .live-value')).toHaveText(/^-?\d+(\.\d)? °C$/);
  await expect(table.locator('tr[data-pid="12"] .live-age')).toHaveText(/^\d+ ms$/);
  await expect(table.locator('tr[data-pid="12"] td').nth(2)).toHaveText(/^\d+\.\d$/);
  await expect(page.getByText("DEMO", { exact: true }).first()).toBeVisible();

  const charts = page.getByTestId("live-charts").locator(".time-chart");
  await expect(charts).toHaveCount(3);
  await expect(charts.first().locator("canvas")).toBeVisible();
  await waitForCycles(charts.first(), 2);
  await expect(page.getByTestId("live-charts").locator(".card-title")).toHaveText([
    "Engine speed (rpm)",
    "Vehicle speed (km/h)",
    "Coolant temperature (°C)",
  ]);

  await page.getByRole("button", { name: "Pause", exact: true }).click();
  await expect(page.getByRole("button", { name: "Start", exact: true })).toBeEnabled();
  await expect(page.getByRole("button", { name: "Record", exact: true })).toBeDisabled();
  // The charts keep the samples taken so far.
  expect(await points(charts.first())).toBeGreaterThanOrEqual(3);
});

test("a recording is saved, found in the dialog, played back and exported as CSV", async ({ page, host }) => {
  const before = (await recordings(host)).length;
  await openLive(page, host);
  await choose(page, "0C Engine speed", "0D Vehicle speed");
  await page.getByRole("button", { name: "Start", exact: true }).click();
  const chart = page.getByTestId("live-charts").locator(".time-chart").first();
  await waitForCycles(chart, 2);

  await page.getByRole("button", { name: "Record", exact: true }).click();
  await expect(page.getByText("REC", { exact: true })).toBeVisible();
  await waitForCycles(chart, 3);
  await page.getByRole("button", { name: "Stop recording", exact: true }).click();
  await expect(page.getByText("REC", { exact: true })).toHaveCount(0);
  await expectEvent(page, "Recording saved (");
  await page.getByRole("button", { name: "Pause", exact: true }).click();

  const list = await recordings(host);
  expect(list).toHaveLength(before + 1);
  const saved = list[0];
  const data = await recordingData(host, saved.id);
  expect(data.pids).toEqual([12, 13]);
  expect(data.is_demo).toBe(true);
  expect(data.samples.length).toBeGreaterThanOrEqual(3);
  // Named as the finished recording it is, by its start.
  expect(saved.name).toMatch(/^Recording \S/);
  await expectEvent(page, `Recording saved (${data.samples.length} samples)`);

  // Playback: the recording's samples in the charts, no live values.
  await page.getByRole("button", { name: "Recordings", exact: true }).click();
  const dialog = page.getByRole("dialog");
  const entry = dialog.getByRole("row").filter({ hasText: saved.name });
  await entry.getByRole("button", { name: "Play", exact: true }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByText(`Playback: ${saved.name}`)).toBeVisible();
  await expect(page.getByText("Recorded data")).toBeVisible();
  await expect(page.getByRole("button", { name: "Start", exact: true })).toHaveCount(0);
  await expect(chart).toHaveAttribute("data-points", String(data.samples.length));
  await expect(page.getByTestId("live-table").locator('tr[data-pid="12"] .live-value')).toHaveText("—");

  // Its CSV from the dialog: the header of its PIDs and one row per sample.
  const csvPath = join(host.dataHome, "recording.csv");
  await page.getByRole("button", { name: "Recordings", exact: true }).click();
  await dialog.getByRole("row").filter({ hasText: saved.name }).getByRole("button", { name: "CSV", exact: true }).click();
  await answerPathPrompt(page, csvPath);
  await expect(dialog).toBeVisible();
  await dialog.getByRole("button", { name: "Close", exact: true }).click();
  await expectEvent(page, `Exported: ${csvPath}`);
  const lines = readFileSync(csvPath, "utf8").split("\r\n");
  expect(lines[0]).toBe("\uFEFFtimestamp_iso,rpm [rpm],speed [km/h]");
  expect(lines).toHaveLength(data.samples.length + 1);
  expect(lines[1]).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+(\.\d+)?,\d+(\.\d+)?$/);

  await page.getByRole("button", { name: "Back to live", exact: true }).click();
  await expect(page.getByText("Live values")).toBeVisible();
  await expect(page.getByRole("button", { name: "Start", exact: true })).toBeVisible();
});

test("a refused recording_save keeps the samples; saving again stores them", async ({ page, host }) => {
  const before = (await recordings(host)).length;
  let refused = 0;
  // The host refuses the first save, as it would with a full disk.
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name === "recording_save" && refused === 0) {
      refused++;
      await route.fulfill({
        status: 200,
        contentType: "application/json",
        body: JSON.stringify({ err: { code: "db_error", message: "database or disk is full" } }),
      });
      return;
    }
    await route.continue();
  });

  await openLive(page, host);
  await choose(page, "0C Engine speed");
  await page.getByRole("button", { name: "Start", exact: true }).click();
  const chart = page.getByTestId("live-charts").locator(".time-chart").first();
  await waitForCycles(chart, 1);
  await page.getByRole("button", { name: "Record", exact: true }).click();
  await waitForCycles(chart, 3);
  await page.getByRole("button", { name: "Stop recording", exact: true }).click();

  const unsaved = page.getByTestId("live-unsaved");
  await expect(unsaved.getByRole("alert")).toContainText("db_error — database or disk is full");
  const text = await unsaved.locator(".live-unsaved-row").innerText();
  const count = Number(/: (\d+) samples not saved yet/.exec(text)?.[1]);
  expect(count).toBeGreaterThanOrEqual(3);
  expect(refused).toBe(1);
  expect(await recordings(host)).toHaveLength(before);

  await unsaved.getByRole("button", { name: "Save again", exact: true }).click();
  await expect(unsaved).toHaveCount(0);
  await expectEvent(page, `Recording saved (${count} samples)`);
  const list = await recordings(host);
  expect(list).toHaveLength(before + 1);
  expect((await recordingData(host, list[0].id)).samples).toHaveLength(count);
});

test("leaving Live Data while recording saves the recording, named as a finished one (in Albanian)", async ({ page, host }) => {
  const before = (await recordings(host)).length;
  await openApp(page, host, "sq");
  await openPage(page, sq.nav.live);
  await choose(page, `0C ${sq.pids.rpm}`);
  await page.getByRole("button", { name: sq.live.start, exact: true }).click();
  const chart = page.getByTestId("live-charts").locator(".time-chart").first();
  await waitForCycles(chart, 1);
  await page.getByRole("button", { name: sq.live.record, exact: true }).click();
  await expect(page.getByText("REC", { exact: true })).toBeVisible();
  await waitForCycles(chart, 3);

  await openPage(page, sq.nav.dashboard);
  await expectEvent(page, /^Regjistrimi u ruajt \(\d+ mostra\)$/);
  const list = await recordings(host);
  expect(list).toHaveLength(before + 1);
  expect(list[0].name).toMatch(/^Regjistrim \S/);
  expect(list[0].name).not.toContain("…");
  const data = await recordingData(host, list[0].id);
  expect(data.pids).toEqual([12]);
  expect(data.samples.length).toBeGreaterThanOrEqual(3);
  await expectEvent(page, `Regjistrimi u ruajt (${data.samples.length} mostra)`);
});
