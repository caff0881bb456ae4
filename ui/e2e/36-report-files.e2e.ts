// The files a report writes, read back as a customer's spreadsheet and PDF reader would: names in
// Greek and Cyrillic print as written, a note that looks like a formula stays text, and the page's
// path prompt asks before it replaces a file. A report pressed while the chosen session's detail is
// still on its way is that session's, never the one shown before.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerPathPrompt, connectDemo, expect, expectEvent, invokeOk, openApp, test } from "./fixtures";

const CUSTOMER = "Γιώργος Παπαδόπουλος";
const MAKE = "Лада";
const MODEL = "Нива";
const NOTE = '=HYPERLINK("http://x.example/?"&A1,"open")';

test("a report of Greek and Cyrillic names prints them, keeps a formula note as text and asks before replacing a file", async ({
  page,
  host,
}) => {
  const files = mkdtempSync(join(tmpdir(), "karvelo-report-files-"));
  try {
    const customerId = await invokeOk<number>(host, "customer_save", { customer: { id: null, name: CUSTOMER, phone: "", email: "", notes: "" } });
    const vehicleId = await invokeOk<number>(host, "vehicle_save", {
      vehicle: {
        id: null, customer_id: customerId, vin: "", make: MAKE, model: MODEL, generation: "", model_year: "", engine_code: "",
        engine_type: "", fuel_type: "", transmission: "", mileage: 123456, registration: "AA-123-BB", notes: "", sources: {}, is_demo: true,
      },
    });
    const { session_id } = await invokeOk<{ session_id: number }>(host, "adapter_connect", {
      kind: "demo", port: "", baud: 38400, vehicleId, timeoutMs: 2000,
    });
    await invokeOk(host, "adapter_disconnect");
    await invokeOk(host, "session_update_notes", { id: session_id, notes: NOTE });

    await openApp(page, host, "en");
    await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
    await page.getByLabel("Session", { exact: true }).selectOption(String(session_id));
    await expect(page.locator("#report-print")).toContainText(CUSTOMER);

    const save = async (format: "PDF" | "CSV", path: string) => {
      await page.getByRole("button", { name: format, exact: true }).click();
      await page.getByTestId("path-prompt-input").fill(path);
      await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
    };
    const recorded = page.getByTestId("recorded-reports").locator(".report-row");
    const pdfPath = join(files, "report.pdf");
    const csvPath = join(files, "report.csv");
    await save("PDF", pdfPath);
    await expect(recorded.filter({ hasText: pdfPath })).toHaveCount(1);
    await save("CSV", csvPath);
    await expect(recorded.filter({ hasText: csvPath })).toHaveCount(1);

    const text = execFileSync("pdftotext", ["-enc", "UTF-8", pdfPath, "-"], { encoding: "utf8" });
    for (const name of [CUSTOMER, `${MAKE} ${MODEL}`, "AA-123-BB"]) expect(text).toContain(name);
    expect(text).not.toMatch(/\?{3}/);

    const csv = readFileSync(csvPath, "utf8");
    expect(csv).toContain(`"'${NOTE.replaceAll('"', '""')}"`);
    expect(csv).toContain(`,${CUSTOMER}\r\n`);
    expect(csv).not.toMatch(/(^|,)=/m);

    // Saving onto a file that is there asks first; going back keeps the prompt, Replace writes.
    writeFileSync(csvPath, "old");
    await save("CSV", csvPath);
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByTestId("path-prompt-existing")).toHaveText(csvPath);
    await dialog.getByRole("button", { name: "Choose another path" }).click();
    await expect(page.getByTestId("path-prompt-input")).toBeVisible();
    expect(readFileSync(csvPath, "utf8")).toBe("old");
    await page.getByTestId("path-prompt-input").fill(csvPath);
    await page.getByTestId("path-prompt-input").press("Enter");
    await dialog.getByRole("button", { name: "Replace" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(recorded.filter({ hasText: csvPath })).toHaveCount(2);
    expect(statSync(csvPath).size).toBeGreaterThan(3);
    expect(readFileSync(csvPath, "utf8")).toContain(CUSTOMER);
  } finally {
    rmSync(files, { recursive: true, force: true });
  }
});

test("a report pressed while the chosen session's detail is on its way is written and recorded for that session", async ({ page, host }) => {
  const files = mkdtempSync(join(tmpdir(), "karvelo-report-choice-"));
  try {
    // A workshop of a dozen sessions; the page opens on the newest.
    const ids: number[] = [];
    for (let i = 0; i < 12; i++) {
      ids.push((await connectDemo(host)).session_id);
      await invokeOk(host, "adapter_disconnect");
    }
    const [older, newest] = [ids[3], ids[11]];
    await openApp(page, host, "en");
    await page.getByRole("navigation").getByRole("button", { name: "Reports" }).click();
    const select = page.getByLabel("Session", { exact: true });
    await expect(select).toHaveValue(String(newest));
    await expect(page.locator("#report-print")).toBeVisible();

    // The older session's detail comes 1.5 s late, as on a loaded machine; JSON is pressed at once.
    await page.route("**/invoke", async (route) => {
      if ((route.request().postDataJSON() as { name: string }).name !== "session_detail") return route.fallback();
      const response = await route.fetch();
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await route.fulfill({ response });
    });
    await select.selectOption(String(older));
    await page.getByRole("button", { name: "JSON", exact: true }).click();
    const path = join(files, "chosen.json");
    await answerPathPrompt(page, path);
    await expectEvent(page, path);

    const json = JSON.parse(readFileSync(path, "utf8"));
    expect(json.data.session.id).toBe(older);
    const recorded = await invokeOk<{ session_id: number; file_path: string }[]>(host, "reports_list");
    expect(recorded.filter((r) => r.file_path === path).map((r) => r.session_id)).toEqual([older]);
  } finally {
    rmSync(files, { recursive: true, force: true });
  }
});
