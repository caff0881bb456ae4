// The PDF is checked in the file itself: pdftotext (poppler-utils) reads back what a PDF reader
// would show, so a wrongly encoded letter or a misplaced line fails here and not at a customer.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import type { ReportModel, ReportSection } from "./reportModel";
import { pdfText, renderReportPdf } from "./reportPdf";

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

  it("prints letters outside the font's encoding plainly instead of as other glyphs", () => {
    const name = "Şahin Öğüt, Łódź";
    const [page] = pagesOf(writePdf(renderReportPdf(model({ workshop: { ...model().workshop, name } }), "")));
    expect(page).toContain("Sahin Ögüt, ?ódz");
  });
});

describe("pdfText", () => {
  it.each([
    ["Shkodër, Korçë — Ë Ç · 20 °C € ™", "Shkodër, Korçë — Ë Ç · 20 °C € ™"],
    ["Şahin Öğüt", "Sahin Ögüt"],
    ["10:00\u202fPM", "10:00 PM"],
    ["Łódź → 日本", "?ódz ? ??"],
    ["line\nbreak\ttab", "line\nbreak\ttab"],
  ])("%j", (text, shown) => {
    expect(pdfText(text)).toBe(shown);
  });
});
