// The PDF is checked in the file itself: pdftotext (poppler-utils) reads back what a PDF reader
// would show, so a wrongly encoded letter or a misplaced line fails here and not at a customer.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import type { ReportModel, ReportSection } from "./reportModel";
import { fontFor, pdfText, renderReportPdf } from "./reportPdf";

const dir = mkdtempSync(join(tmpdir(), "karvelo-pdf-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let fileCount = 0;
function writePdf(base64: string): string {
  const path = join(dir, `report-${++fileCount}.pdf`);
  writeFileSync(path, Buffer.from(base64, "base64"));
  return path;
}

/** The text of each page, as a reader extracts it. */
function pagesOf(path: string): string[] {
  const text = execFileSync("pdftotext", ["-layout", "-enc", "UTF-8", path, "-"], { encoding: "utf8" });
  return text.split("\f").slice(0, -1);
}

/** The names of the fonts a PDF uses, without their subset prefixes, sorted. */
function fontsOf(path: string): string[] {
  const table = execFileSync("pdffonts", [path], { encoding: "utf8" }).split("\n").slice(2);
  const names = table.filter((line) => line.trim() !== "").map((line) => line.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, ""));
  return [...new Set(names)].sort();
}

/** The words of each page, in reading order. */
function wordsByPage(path: string): string[][] {
  return pagesOf(path).map((page) => page.split(/\s+/).filter((w) => w !== ""));
}

/** The left edge of the first word on page 1 that equals `word`. */
function xOfWord(path: string, word: string): number {
  const html = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", path, "-"], { encoding: "utf8" });
  const match = new RegExp(`<word xMin="([0-9.]+)"[^>]*>${word}</word>`).exec(html);
  if (!match) throw new Error(`no word ${word}`);
  return Number(match[1]);
}

function model(overrides: Partial<ReportModel> = {}, sections?: ReportSection[]): ReportModel {
  return {
    lang: "sq",
    isDemo: true,
    title: "Raport diagnostikimi",
    workshop: { name: "Servisi Çeliku", address: "Rruga e Durrësit 5", phone: "", logo: "", footer: "Faleminderit" },
    generated: "14 mar 2026, 10:00:00",
    sections: sections ?? [
      {
        title: "Automjeti dhe klienti",
        kv: [
          { label: "Klienti", value: "Besnik Çela" },
          { label: "VIN", value: "DEMVEH00000000001" },
          { label: "Targa", value: "—" },
        ],
      },
      {
        title: "Kodet e defekteve",
        table: { head: ["Kodi", "ECU", "Gjendja", "Përshkrimi"], rows: [["P0171-00", "01", "2F", "Përzierja shumë e varfër (Banka 1)"]] },
      },
      { title: "Shënime", text: "—" },
    ],
    ...overrides,
  };
}

const manyCodes = (): ReportSection[] => [
  {
    title: "Kodet e defekteve",
    table: { head: ["Kodi", "ECU", "Gjendja", "Përshkrimi"], rows: Array.from({ length: 70 }, (_, i) => [`P03${i}`, "01", "2F", "Ndezje e gabuar"]) },
  },
  { title: "Shënime", text: "fund" },
];

describe("renderReportPdf", () => {
  it("writes an A4 PDF whose text reads back with the Albanian letters and the DEMO note", () => {
    const base64 = renderReportPdf(model(), "DEMO — të dhëna të simuluara");
    expect(atob(base64).startsWith("%PDF")).toBe(true);
    const path = writePdf(base64);
    const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    const [page] = pagesOf(path);
    for (const text of [
      "Raport diagnostikimi",
      "Servisi Çeliku",
      "Rruga e Durrësit 5",
      "DEMO — të dhëna të simuluara",
      "Besnik Çela",
      "DEMVEH00000000001",
      "Përzierja shumë e varfër (Banka 1)",
      "Faleminderit · KARVELO · 1/1",
    ]) {
      expect(page).toContain(text);
    }
  });

  it("leaves the DEMO note out of a real session's report", () => {
    const [page] = pagesOf(writePdf(renderReportPdf(model({ isDemo: false }), "DEMO — të dhëna të simuluara")));
    expect(page).not.toContain("DEMO");
  });

  it.each([
    ["with a footer", "Faleminderit", ["Faleminderit · KARVELO · 1/2", "Faleminderit · KARVELO · 2/2"]],
    ["without a footer", "", ["KARVELO · 1/2", "KARVELO · 2/2"]],
  ])("numbers every page %s", (_, footer, expected) => {
    const pages = pagesOf(writePdf(renderReportPdf(model({ workshop: { ...model().workshop, footer } }, manyCodes()), "")));
    expect(pages).toHaveLength(2);
    pages.forEach((page, i) => {
      const last = page.trim().split("\n").pop()!.trim();
      expect(last).toBe(expected[i]);
    });
    expect(pages[1]).toContain("fund");
  });

  it.each([
    ["no logo", "", 40],
    ["a logo that is no image", "https://example.invalid/logo.png", 96],
    ["an image the writer cannot read", "data:image/png;base64,AAAA", 96],
  ])("places the workshop lines for %s", (_, logo, x) => {
    const path = writePdf(renderReportPdf(model({ workshop: { ...model().workshop, logo } }), ""));
    expect(xOfWord(path, "Servisi")).toBeCloseTo(x, 0);
  });

  it("draws an image logo", () => {
    // A 1 by 1 pixel PNG.
    const png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const pdf = atob(renderReportPdf(model({ workshop: { ...model().workshop, logo: png } }), ""));
    expect(pdf).toMatch(/\/Subtype \/Image/);
  });

  it("prints Greek, Cyrillic and other letters beyond Helvetica as written, in the embedded font", () => {
    const names = ["Γιώργος Παπαδόπουλος", "Иван Петров", "Şahin Öğüt, Łódź"];
    const sections: ReportSection[] = [
      { title: "Klienti", kv: names.map((value, i) => ({ label: `Emri ${i + 1}`, value })) },
      { title: "Shënime", text: "Çelësi i Ëndrit" },
    ];
    const path = writePdf(renderReportPdf(model({ workshop: { ...model().workshop, name: "Сервис Балкан" } }, sections), ""));
    const [page] = pagesOf(path);
    for (const text of [...names, "Сервис Балкан", "Çelësi i Ëndrit", "Faleminderit · KARVELO · 1/1"]) expect(page).toContain(text);
    expect(fontsOf(path)).toContain("DejaVuSans");
  });

  it("embeds no extra font when Helvetica holds every letter", () => {
    expect(fontsOf(writePdf(renderReportPdf(model(), "DEMO — të dhëna të simuluara")))).not.toContain("DejaVuSans");
  });

  it("wraps long codings inside their columns and never splits a row across two pages", () => {
    const before = "A".repeat(240);
    const after = "B".repeat(240);
    const rows = Array.from({ length: 40 }, () => ["01", before, after, "Shkrimi u verifikua"]);
    const sections: ReportSection[] = [
      { title: "Ndryshimet e kodimit", table: { head: ["Adresa", "Para", "Pas", "Rezultati"], rows, codeColumns: [1, 2] } },
    ];
    const path = writePdf(renderReportPdf(model({}, sections), ""));
    const pages = wordsByPage(path);
    expect(pages.length).toBeGreaterThan(1);
    const all = pages.flat();
    // The words of the other columns stay whole.
    expect(all.filter((w) => w === "Adresa")).toHaveLength(pages.length);
    expect(all.filter((w) => w === "Rezultati")).toHaveLength(pages.length);
    const linesPerRow = all.filter((w) => /^A+$/.test(w)).length / rows.length;
    expect(linesPerRow).toBeGreaterThan(1);
    for (const words of pages) {
      const rowsHere = words.filter((w) => w === "01").length;
      expect(words.filter((w) => /^A+$/.test(w)).length).toBe(rowsHere * linesPerRow);
      expect(words.filter((w) => /^B+$/.test(w)).length).toBe(rowsHere * linesPerRow);
    }
  });
});

describe("fontFor", () => {
  it.each([
    ["Shkodër, Korçë — Ë Ç · 20 °C € ™", "helvetica"],
    ["Γιώργος", "DejaVuSans"],
    ["Иван", "DejaVuSans"],
    ["Şahin", "DejaVuSans"],
    ["", "helvetica"],
  ])("%j", (text, font) => {
    expect(fontFor(text)).toBe(font);
  });
});

describe("pdfText", () => {
  it.each([
    ["Shkodër, Korçë — Ë Ç · 20 °C € ™", "Shkodër, Korçë — Ë Ç · 20 °C € ™"],
    ["Şahin Öğüt", "Şahin Öğüt"],
    ["10:00\u202fPM", "10:00 PM"],
    ["1\u00a0000", "1\u00a0000"],
    ["line\nbreak\ttab", "line\nbreak\ttab"],
  ])("%j", (text, shown) => {
    expect(pdfText(text)).toBe(shown);
  });
});
