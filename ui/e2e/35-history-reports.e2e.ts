// A finished DEMO session (VIN read, scan, one verified coding write) as the workshop pages show
// it: the history with its badges, coding change, log and notes, and the reports written from it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { connectDemo, expect, invokeOk, openApp, test, type Host } from "./fixtures";

const DEMO_VIN = "DEMVEH00000000001";
const DEMO_CODES = ["P0171-00", "C0035-00", "B1234-00", "U0155-00"];

test.describe.configure({ mode: "serial" });

let sessionId = 0;
let files = "";

/** The session the journeys look at, made through the commands the pages call. */
async function demoSession(host: Host): Promise<number> {
  const { session_id } = await connectDemo(host);
  try {
    await invokeOk(host, "obd_vehicle_info");
    await invokeOk(host, "vag_scan");
    const { coding } = await invokeOk<{ coding: string }>(host, "vag_read_coding", { address: "02" });
    const proposed = coding.slice(0, -1) + (coding.endsWith("1") ? "0" : "1");
    const report = await invokeOk<{ status: string }>(host, "vag_write_coding", {
      address: "02",
      original: coding,
      proposed,
      confirmed: true,
    });
    expect(report.status).toBe("verified");
  } finally {
    await invokeOk(host, "adapter_disconnect");
  }
  return session_id;
}

test.beforeAll(async ({ host }) => {
  sessionId = await demoSession(host);
  files = mkdtempSync(join(tmpdir(), "karvelo-reports-"));
});

test.afterAll(() => {
  if (files) rmSync(files, { recursive: true, force: true });
});

async function openSession(page: Page, host: Host): Promise<void> {
  await openApp(page, host, "en");
  await chooseSession(page);
}

/** The history list's row of the journeys' session (#1 is not #12). */
function sessionRow(page: Page) {
  const number = page.getByRole("cell").filter({ hasText: new RegExp(`^#${sessionId}(\\s|$)`) });
  return page.getByTestId("history-sessions").getByRole("row").filter({ has: number });
}

/** Chooses the journeys' session on the history page, opened through the sidebar. */
async function chooseSession(page: Page): Promise<void> {
  await page.getByRole("navigation").getByRole("button", { name: "Diagnostic History" }).click();
  await sessionRow(page).click();
  await expect(page.getByRole("heading", { name: `Session #${sessionId}` })).toBeVisible();
}

/** Answers one command with an error object instead of the host. */
async function refuse(page: Page, command: string, err: { code: string; message: string }): Promise<void> {
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name !== command) return route.continue();
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ err }) });
  });
}

test("the history shows the DEMO session with its badges, coding change and protocol log", async ({ page, host }) => {
  await openApp(page, host, "en");
  await page.getByRole("navigation").getByRole("button", { name: "Diagnostic History" }).click();
  const row = sessionRow(page);
  // No vehicle was chosen, so the session is named by the VIN it read; four codes from the scan.
  await expect(row).toContainText(DEMO_VIN);
  await expect(row.getByRole("cell").nth(3)).toHaveText("4");
  await expect(row.locator(".badge.tone-warn")).toHaveText("DEMO");
  await expect(page.getByText("Choose a session to see its details.")).toBeVisible();

  await row.click();
  const badges = page.getByTestId("history-badges").locator(".badge");
  await expect(badges).toHaveText(["11 modules", "1 coding change", "0 service operations", "4 trouble codes"]);
  await expect(badges.nth(3)).toHaveClass(/tone-err/);
  const change = page.getByTestId("history-coding").getByRole("row").nth(1);
  await expect(change.getByRole("cell").nth(0)).toHaveText("02");
  await expect(change.locator(".badge.tone-ok")).toHaveText("Write verified");

  await page.getByRole("tab", { name: "Protocol log" }).click();
  // Newest first: the disconnect ends the session's log.
  const lines = page.getByTestId("history-log").locator("div");
  await expect(lines.first()).toContainText("[info] disconnected");
  await expect(lines.filter({ hasText: "[info] coding write 02: verified" })).toHaveCount(1);
  await expect(lines.last()).toContainText("[info] connected: DEMO");
});

test("notes saved survive a reload; a refused save keeps the typed text and shows why", async ({ page, host }) => {
  await openSession(page, host);
  const notes = page.getByLabel("Notes");
  await notes.fill("Rrjedhje vaji; kontrolloni sërish çdo 1000 km");
  const saved = page.waitForResponse((r) => r.url().endsWith("/invoke") && r.request().postData()!.includes("session_update_notes"));
  await page.getByRole("button", { name: "Save", exact: true }).click();
  expect(await (await saved).json()).toEqual({ ok: null });

  await page.reload();
  await openSession(page, host);
  await expect(notes).toHaveValue("Rrjedhje vaji; kontrolloni sërish çdo 1000 km");

  await refuse(page, "session_update_notes", { code: "database_error", message: "database is locked" });
  await notes.fill("not stored");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByRole("alert")).toContainText("database_error — database is locked");
  await expect(notes).toHaveValue("not stored");
});

test("a session whose detail or log cannot be fetched says why instead of showing an empty card", async ({ page, host }) => {
  await openApp(page, host, "en");
  await page.getByRole("navigation").getByRole("button", { name: "Diagnostic History" }).click();
  const row = sessionRow(page);

  await refuse(page, "session_detail", { code: "database_error", message: "database disk image is malformed" });
  await row.click();
  await expect(page.getByRole("alert")).toContainText("database_error — database disk image is malformed");
  await expect(page.getByText("Choose a session to see its details.")).toBeVisible();
  await page.unroute("**/invoke");

  await refuse(page, "logs_list", { code: "database_error", message: "no such table: diag_logs" });
  await row.click();
  await expect(page.getByRole("heading", { name: `Session #${sessionId}` })).toBeVisible();
  await page.getByRole("tab", { name: "Protocol log" }).click();
  await expect(page.getByRole("alert")).toContainText("database_error — no such table: diag_logs");
});

/** Saves the report in one format through the page's path dialog and waits until it is listed. */
async function saveAs(page: Page, format: "PDF" | "CSV" | "JSON", path: string): Promise<void> {
  await page.getByRole("button", { name: format, exact: true }).click();
  await page.getByTestId("path-prompt-input").fill(path);
  await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
}

test("the reports page saves the session as PDF, CSV and JSON and lists them", async ({ page, host }) => {
  await openSession(page, host);
  await page.getByRole("button", { name: "Make report" }).click();
  await expect(page.getByLabel("Session", { exact: true })).toHaveValue(String(sessionId));
  // Reports are Albanian by default, whatever the interface language.
  const preview = page.locator("#report-print");
  await expect(preview).toHaveAttribute("lang", "sq");
  await expect(preview).toContainText("Përzierja shumë e varfër (Banka 1)");
  await expect(page.getByText("No reports saved yet.")).toBeVisible();

  const recorded = page.getByTestId("recorded-reports").locator(".report-row");
  const paths = { PDF: join(files, "raport.pdf"), CSV: join(files, "raport.csv"), JSON: join(files, "raport.json") };

  // The first PDF loads the report writer: the work shows from the click until the path is asked,
  // here while the writer's files are held back.
  let releaseWriter!: () => void;
  const writer = new Promise<void>((resolve) => (releaseWriter = resolve));
  await page.route("**/assets/report*.js", async (route) => {
    await writer;
    await route.continue();
  });
  await page.getByRole("button", { name: "PDF", exact: true }).click();
  await expect(page.locator(".header-busy")).toHaveText("Preparing the report…");
  await expect(page.getByRole("button", { name: "PDF", exact: true })).toHaveAttribute("aria-busy", "true");
  releaseWriter();
  await expect(page.getByTestId("path-prompt-input")).toBeVisible();
  await expect(page.locator(".header-busy")).toHaveCount(0);
  await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);

  for (const [format, path] of Object.entries(paths) as ["PDF" | "CSV" | "JSON", string][]) {
    await saveAs(page, format, path);
    await expect(recorded.filter({ hasText: path })).toHaveCount(1);
  }
  await expect(recorded).toHaveCount(3);
  await expect(recorded.first().locator(".badge")).toHaveText(["json", "sq"]);

  const pdf = readFileSync(paths.PDF);
  expect(pdf.subarray(0, 4).toString("latin1")).toBe("%PDF");
  const text = execFileSync("pdftotext", ["-enc", "UTF-8", paths.PDF, "-"], { encoding: "utf8" });
  expect(text).toContain(DEMO_VIN);
  expect(text).toContain("Përzierja shumë e varfër (Banka 1)");
  expect(text).toContain("Rrjedhje vaji; kontrolloni sërish çdo 1000 km");

  const csv = readFileSync(paths.CSV, "utf8");
  for (const code of DEMO_CODES) expect(csv).toContain(code);
  expect(csv).toContain('"Rrjedhje vaji; kontrolloni sërish çdo 1000 km"');

  const json = JSON.parse(readFileSync(paths.JSON, "utf8"));
  expect(Object.keys(json)).toEqual(["format", "language", "is_demo", "generated", "data"]);
  expect([json.format, json.language, json.is_demo, json.data.session.id]).toEqual(["karvelo.report.v1", "sq", true, sessionId]);
  expect(json.data.dtcs.map((d: { code: string }) => d.code).sort()).toEqual([...DEMO_CODES].sort());
});

test("a report that could not be written or recorded shows the error and is not listed", async ({ page, host }) => {
  await openApp(page, host, "en");
  await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
  const recorded = page.getByTestId("recorded-reports").locator(".report-row");
  await expect(recorded).toHaveCount(3);

  await refuse(page, "export_write_file", { code: "io_error", message: "Permission denied" });
  await saveAs(page, "CSV", "/proc/raport.csv");
  await expect(page.getByRole("alert")).toContainText("io_error — Permission denied");
  await page.unroute("**/invoke");

  await refuse(page, "report_record", { code: "database_error", message: "disk I/O error" });
  await saveAs(page, "JSON", join(files, "again.json"));
  await expect(page.getByRole("alert")).toContainText("database_error — disk I/O error");
  await page.unroute("**/invoke");

  // Nothing new is listed, even after the list is fetched afresh.
  await page.reload();
  await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
  await expect(page.locator("#report-print")).toBeVisible();
  await expect(recorded).toHaveCount(3);
});

test("notes typed and not saved are stored by Make report and carried into the report; a refused save stays with the text", async ({
  page,
  host,
}) => {
  await openSession(page, host);
  const notes = page.getByLabel("Notes");
  await notes.fill("Kontrolloni tubin e vakumit para dorëzimit");
  await expect(page.getByTestId("notes-unsaved")).toHaveText("Not saved yet");
  // Typed text survives a look at another page.
  await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
  await expect(page.locator("#report-print")).toBeVisible();
  await chooseSession(page);
  await expect(notes).toHaveValue("Kontrolloni tubin e vakumit para dorëzimit");

  await refuse(page, "session_update_notes", { code: "database_error", message: "database is locked" });
  await page.getByRole("tab", { name: "Protocol log" }).click();
  await page.getByRole("button", { name: "Make report" }).click();
  // The page stays, back on the notes, with why and the text as typed.
  await expect(page.getByRole("alert")).toContainText("database_error — database is locked");
  await expect(notes).toBeVisible();
  await expect(notes).toHaveValue("Kontrolloni tubin e vakumit para dorëzimit");
  await page.unroute("**/invoke");

  await page.getByRole("button", { name: "Make report" }).click();
  await expect(page.getByLabel("Session", { exact: true })).toHaveValue(String(sessionId));
  await expect(page.locator("#report-print")).toContainText("Kontrolloni tubin e vakumit para dorëzimit");
  // Stored, not only shown: a fresh page reads them from the host.
  await page.reload();
  await openSession(page, host);
  await expect(notes).toHaveValue("Kontrolloni tubin e vakumit para dorëzimit");
  await expect(page.getByTestId("notes-unsaved")).toHaveCount(0);
});

test("with more sessions than the report page lists at first, every session stays selectable and a chosen one stays listed", async ({
  page,
  host,
}) => {
  test.setTimeout(180_000);
  // The session of these journeys becomes older than the newest 200.
  for (let i = 0; i < 207; i++) {
    await connectDemo(host);
    await invokeOk(host, "adapter_disconnect");
  }
  const total = (await invokeOk<unknown[]>(host, "sessions_list", { limit: 5000 })).length;
  expect(total).toBeGreaterThan(207);

  await openApp(page, host, "en");
  await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
  const select = page.getByLabel("Session", { exact: true });
  const options = select.locator("option");
  await expect(options).toHaveCount(200);
  await expect(select.locator(`option[value="${sessionId}"]`)).toHaveCount(0);
  await page.getByRole("button", { name: "Load older sessions" }).click();
  await expect(options).toHaveCount(total);
  await expect(page.getByRole("button", { name: "Load older sessions" })).toHaveCount(0);
  await select.selectOption(String(sessionId));
  await expect(page.locator("#report-print")).toContainText(DEMO_VIN);

  // Asked for by the history page, the old session is in the list of 200, and stays there when
  // another is chosen.
  await openSession(page, host);
  await page.getByRole("button", { name: "Make report" }).click();
  await expect(select).toHaveValue(String(sessionId));
  await expect(page.locator("#report-print")).toContainText(DEMO_VIN);
  await expect(options).toHaveCount(201);
  const newest = await options.first().getAttribute("value");
  await select.selectOption(newest!);
  await expect(page.locator("#report-print")).not.toContainText(DEMO_VIN);
  await expect(select.locator(`option[value="${sessionId}"]`)).toHaveText(new RegExp(`^#${sessionId} · DEMO · .* · ${DEMO_VIN}$`));
  await select.selectOption(String(sessionId));
  await expect(page.locator("#report-print")).toContainText(DEMO_VIN);
});
