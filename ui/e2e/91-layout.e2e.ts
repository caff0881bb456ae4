// Every page at the window's own size (1100x680) and at 1440x900, in both languages, with the long
// data a real workshop has (long names, e-mail and phone, plates, values without blanks, Albanian
// and Greek texts) on the DEMO adapter: nothing scrolls sideways, no table is wider than its card,
// no header control or busy text is cut without its whole text as a tooltip.
import type { Page } from "@playwright/test";
import en from "../src/i18n/en";
import sq from "../src/i18n/sq";
import { expect, forEveryPage, holdReplies, invokeOk, openApp, openPage, test, type Host } from "./fixtures";

const SIZES = [
  { width: 1100, height: 680 },
  { width: 1440, height: 900 },
];

const CUSTOMER = "Shoqëria Tregtare Transport Ndërkombëtar Mallrash Gjirokastër-Sarandë";
const EMAIL = "administrata.e.transportit.nderkombetar@shoqeria-tregtare-gjirokaster-sarande.example.com";
const PHONE = "+355 69 123 4567 / +355 68 765 4321 (pas orës 17:00)";
const PLATE = "AB-123-CD";
// Long values without blanks: a 30-character plate, run-together make and model, a Greek
// customer and a coding profile named as workshops name them.
const LONG_PLATE = "KS-TRANZIT-2024-000123-EKSPORT";
const GREEK_CUSTOMER = "Αικατερίνη-Παναγιώτα Παπαδημητροπούλου-Χατζηγεωργίου";
const PROFILE = "Golf7_Highline_LED_DRL_coming_home_2024_klienti_Hoxha";

/**
 * A customer, a current vehicle with long names, a second vehicle with long values that have no
 * blanks, a finished DEMO session with a coding change, and a coding profile with a long name.
 */
async function longData(host: Host): Promise<void> {
  const greekId = await invokeOk<number>(host, "customer_save", { customer: { id: null, name: GREEK_CUSTOMER, phone: "", email: "", notes: "" } });
  await invokeOk(host, "vehicle_save", {
    vehicle: {
      id: null, customer_id: greekId, vin: "WV2ZZZ7HZLH000002", make: "Volkswagen_Nutzfahrzeuge_Hannover",
      model: "Transporter_T6.1_Kombi_Lang_Hochdach_4MOTION", generation: "", model_year: "2020", engine_code: "", engine_type: "",
      fuel_type: "", transmission: "", mileage: 1, registration: LONG_PLATE, notes: "", sources: {}, is_demo: true,
    },
  });
  const customerId = await invokeOk<number>(host, "customer_save", { customer: { id: null, name: CUSTOMER, phone: PHONE, email: EMAIL, notes: "" } });
  const vehicleId = await invokeOk<number>(host, "vehicle_save", {
    vehicle: {
      id: null, customer_id: customerId, vin: "WVWZZZ1KZAW000001", make: "Mercedes-Benz Nutzfahrzeuge",
      model: "Sprinter 316 CDI Kastenwagen Hochdach Extralang", generation: "W906", model_year: "2014", engine_code: "OM651DE22LA",
      engine_type: "", fuel_type: "Naftë", transmission: "", mileage: 987654, registration: PLATE, notes: "", sources: {}, is_demo: true,
    },
  });
  await invokeOk(host, "settings_set", { key: "current_vehicle_id", value: String(vehicleId) });
  await invokeOk(host, "adapter_connect", { kind: "demo", port: "", baud: 38400, vehicleId, timeoutMs: 2000 });
  await invokeOk(host, "vag_scan");
  const { coding } = await invokeOk<{ coding: string }>(host, "vag_read_coding", { address: "09" });
  const proposed = coding.slice(0, -1) + (coding.endsWith("1") ? "0" : "1");
  await invokeOk(host, "vag_write_coding", { address: "09", original: coding, proposed, confirmed: true });
  await invokeOk(host, "backup_save_profile", { address: "09", coding: proposed, name: PROFILE, partNumber: "", isDemo: true });
}

/** What overflows on the page shown: sideways scrolling, tables past their cards, cut header controls. */
async function overflows(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const name = (el: Element) => `${el.tagName.toLowerCase()}.${[...el.classList].join(".")}${el.getAttribute("data-testid") ? `[${el.getAttribute("data-testid")}]` : ""}`;
    for (const el of [document.documentElement, document.body, ...document.querySelectorAll("main.page-content, .page-content *")]) {
      const style = getComputedStyle(el);
      const scrolls = el === document.documentElement || el === document.body || ["auto", "scroll"].includes(style.overflowX);
      if (scrolls && el.scrollWidth > el.clientWidth + 1) found.push(`scrolls sideways: ${name(el)} ${el.scrollWidth} > ${el.clientWidth}`);
    }
    for (const table of document.querySelectorAll("main.page-content table")) {
      const card = table.closest(".card, .report-preview, .modal");
      if (!card) continue;
      const t = table.getBoundingClientRect();
      const c = card.getBoundingClientRect();
      if (t.right > c.right + 1 || t.left < c.left - 1) found.push(`table wider than its card: ${name(table)} ${Math.round(t.width)} > ${Math.round(c.width)}`);
    }
    // A column heading breaks between its words, never inside one ("DEFEKTEV" over "E").
    for (const th of document.querySelectorAll("main.page-content th")) {
      const walker = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent ?? "";
        for (const word of text.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, word.index!);
          range.setEnd(node, word.index! + word[0].length);
          const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
          if (lines > 1) found.push(`heading word broken: ${name(th.closest("table")!)} "${word[0]}"`);
        }
      }
    }
    const header = document.querySelector("header.app-header")!;
    const bounds = header.getBoundingClientRect();
    for (const el of header.querySelectorAll("button, .badge, .lang-switch")) {
      const r = el.getBoundingClientRect();
      if (r.right > bounds.right + 1 || r.left < bounds.left - 1) found.push(`header control outside the header: ${name(el)}`);
      const clips = getComputedStyle(el).textOverflow !== "ellipsis";
      if (clips && el.scrollWidth > el.clientWidth + 1) found.push(`header control cut: ${name(el)} "${(el as HTMLElement).innerText}"`);
    }
    for (const icon of header.querySelectorAll("svg, .status-dot")) {
      const r = icon.getBoundingClientRect();
      if (r.width < 8 || r.height < 8) found.push(`header icon shrunk: ${name(icon)} ${r.width}x${r.height}`);
    }
    return found;
  });
}

async function everyPage(page: Page, lang: "sq" | "en"): Promise<string[]> {
  const found: string[] = [];
  await forEveryPage(page, async (label) => {
    if (["Reports", "Raportet"].includes(label)) await expect(page.locator("#report-print")).toBeVisible();
    if (["Diagnostic History", "Historiku i diagnostikimit"].includes(label)) {
      // The chosen session's detail with its coding change beside the list.
      await page.getByTestId("history-sessions").locator("tbody tr").first().click();
      await expect(page.getByTestId("history-coding")).toBeVisible();
    }
    found.push(...(await overflows(page)).map((f) => `${lang} ${label}: ${f}`));
  });
  return found;
}

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ host }) => {
  await longData(host);
});

test.afterAll(async ({ host }) => {
  await invokeOk(host, "adapter_disconnect");
  await invokeOk(host, "settings_set", { key: "language", value: "sq" });
});

for (const size of SIZES) {
  test(`every page fits at ${size.width}x${size.height} in both languages with long data`, async ({ page, host }) => {
    test.setTimeout(240_000);
    await page.setViewportSize(size);
    const found: string[] = [];
    await openApp(page, host, "sq");
    await expect(page.getByTestId("header-vehicle")).toContainText(PLATE);
    for (const lang of ["sq", "en"] as const) {
      // The switch in the header, as a technician changes the language.
      await page.locator(`.lang-switch button[lang=${lang}]`).click();
      await expect(page.locator("html")).toHaveAttribute("lang", lang);
      found.push(...(await everyPage(page, lang)));
    }
    expect([...new Set(found)]).toEqual([]);
  });
}

test("the garage keeps plates whole and row buttons in one row, and the header chips tell their whole text", async ({ page, host }) => {
  await page.setViewportSize(SIZES[0]);
  await openApp(page, host, "sq");
  const vehicle = page.getByTestId("header-vehicle");
  await expect(vehicle).toHaveAttribute("title", new RegExp(`${PLATE}`));
  await expect(page.getByTestId("header-connection")).toHaveAttribute("title", /DEMO/);
  await vehicle.click();
  const row = page.getByTestId("garage-vehicles").locator("tbody tr").filter({ hasText: PLATE });
  const plate = row.getByText(PLATE, { exact: true });
  // The lines the plate's text takes, whatever the row's height.
  const plateLines = await plate.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  });
  expect(plateLines).toBe(1);
  const buttons = row.locator(".row-actions button");
  const tops = await buttons.evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().top)));
  expect(tops.length).toBeGreaterThan(1);
  expect(new Set(tops).size).toBe(1);

  // The invalid-VIN reason is beside Save, which it disables.
  await row.locator(".row-actions button").nth(0).click();
  const dialog = page.getByRole("dialog");
  await dialog.locator("input[name=vin]").fill("WVWZZZ1KZAW00000");
  await expect(dialog.getByTestId("save-reasons")).toBeInViewport();
  await expect(dialog.getByRole("button", { name: "Ruaj" })).toBeDisabled();
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);

  // The customers' long e-mail and phone wrap inside the card.
  await page.getByRole("tab", { name: "Klientët" }).click();
  await expect(page.getByTestId("garage-customers")).toContainText(EMAIL);
  expect(await overflows(page)).toEqual([]);
});

/** The header's busy text as shown: its text, its tooltip and whether the window cuts it. */
async function busyShown(page: Page): Promise<{ text: string; title: string | null; cut: boolean }> {
  const busy = page.locator(".header-busy");
  await expect(busy).toBeVisible();
  return busy.evaluate((el) => ({ text: (el as HTMLElement).innerText, title: el.getAttribute("title"), cut: el.scrollWidth > el.clientWidth + 1 }));
}

test("the header's busy text and the report's session label are whole, or cut with their whole text as tooltip, beside a long vehicle name", async ({
  page,
  host,
}) => {
  await page.setViewportSize(SIZES[0]);
  await openApp(page, host, "sq");
  await expect(page.getByTestId("header-vehicle")).toContainText("Sprinter 316 CDI");

  // Held replies stand for a slow adapter: the busy text stays while it is measured.
  const identification = await holdReplies(page, "obd_vehicle_info");
  await openPage(page, sq.nav.identification);
  await page.getByRole("button", { name: sq.identification.read, exact: true }).click();
  expect(await busyShown(page)).toEqual({ text: sq.busy.identification, title: sq.busy.identification, cut: false });
  identification.release();
  await expect(page.locator(".header-busy")).toHaveCount(0);

  await page.locator(".lang-switch button[lang=en]").click();
  const scan = await holdReplies(page, "vag_scan");
  await openPage(page, en.nav.scan);
  await page.getByRole("button", { name: en.scan.start }).click();
  expect(await busyShown(page)).toEqual({ text: en.scan.running, title: en.scan.running, cut: false });
  scan.release();
  await expect(page.locator(".header-busy")).toHaveCount(0);

  // The newest session is the long vehicle's DEMO session: its mark shows within the selector.
  await openPage(page, en.nav.reports);
  await expect(page.locator("#report-print")).toBeVisible();
  const select = page.getByLabel(en.reports.session, { exact: true });
  const label = await select.evaluate((el: HTMLSelectElement) => el.selectedOptions[0].text);
  expect(label).toMatch(/^#\d+ · DEMO · .*Sprinter 316 CDI Kastenwagen Hochdach Extralang$/);
  await expect(select).toHaveAttribute("title", label);
  const room = await select.evaluate((el: HTMLSelectElement) => {
    const style = getComputedStyle(el);
    const context = document.createElement("canvas").getContext("2d")!;
    context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const mark = el.selectedOptions[0].text.replace(/ · DEMO.*/, " · DEMO");
    return el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - context.measureText(mark).width;
  });
  expect(room).toBeGreaterThan(0);
});

test("a table's heading held on a scrolled page meets the page's top edge, with no row showing above it", async ({ page, host }) => {
  await page.setViewportSize(SIZES[0]);
  await openApp(page, host, "sq");
  await page.getByRole("navigation").getByRole("button", { name: "Adaptorët dhe ndërfaqet", exact: true }).click();
  const table = page.locator("main.page-content .data-table").first();
  await expect(table.locator("tbody tr").nth(3)).toBeVisible();
  // Scrolled until the table's top has passed under the page's top edge while its rows still show.
  const gap = await table.evaluate((el) => {
    const main = el.closest("main.page-content")!;
    main.scrollTop += el.getBoundingClientRect().top - main.getBoundingClientRect().top + 80;
    return el.querySelector("th")!.getBoundingClientRect().top - main.getBoundingClientRect().top;
  });
  expect(Math.abs(gap)).toBeLessThanOrEqual(1);
});
