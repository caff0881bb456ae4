// The report as a PDF: A4 portrait in points. Text is set in the standard Helvetica wherever its
// Windows Latin-1 encoding holds every letter (the Albanian ë and ç, the dash of missing values);
// a text with letters beyond it (a Greek or Cyrillic name, Ş, Ł) is set in the embedded DejaVu
// Sans instead, so every name prints as written. This module is loaded only when a PDF is made.
import { jsPDF } from "jspdf";
import autoTable, { type CellHookData } from "jspdf-autotable";
import { REPORT_FONT } from "virtual:report-font";
import { isImageLogo, type ReportModel, type ReportSection, type ReportTable } from "./reportModel";

// The characters of Windows Latin-1 beyond ASCII and Latin-1 proper.
const WIN_ANSI_EXTRA = new Set("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");

function inWinAnsi(ch: string): boolean {
  const code = ch.codePointAt(0)!;
  return code === 0x09 || code === 0x0a || code === 0x0d || (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || WIN_ANSI_EXTRA.has(ch);
}

/** Text as the report prints it: the special blanks of locale dates become plain ones. */
export function pdfText(text: string): string {
  return text.replace(/\p{Zs}/gu, (ch) => (inWinAnsi(ch) ? ch : " "));
}

export const UNICODE_FONT = "DejaVuSans";

/** The font a text is set in: Helvetica when its encoding holds every letter, else the Unicode font. */
export function fontFor(text: string): "helvetica" | typeof UNICODE_FONT {
  for (const ch of text) if (!inWinAnsi(ch)) return UNICODE_FONT;
  return "helvetica";
}

function pdfSection(section: ReportSection): ReportSection {
  const title = pdfText(section.title);
  if ("kv" in section) return { title, kv: section.kv.map((p) => ({ label: pdfText(p.label), value: pdfText(p.value) })) };
  if ("table" in section) {
    return { title, table: { ...section.table, head: section.table.head.map(pdfText), rows: section.table.rows.map((r) => r.map(pdfText)) } };
  }
  return { title, text: pdfText(section.text) };
}

function pdfModel(model: ReportModel): ReportModel {
  const { workshop } = model;
  return {
    ...model,
    title: pdfText(model.title),
    generated: pdfText(model.generated),
    workshop: {
      ...workshop,
      name: pdfText(workshop.name),
      address: pdfText(workshop.address),
      phone: pdfText(workshop.phone),
      footer: pdfText(workshop.footer),
    },
    sections: model.sections.map(pdfSection),
  };
}

/** Every text the PDF of a model prints. */
function modelTexts(model: ReportModel, watermark: string): string[] {
  const { workshop } = model;
  const texts = [model.title, model.generated, workshop.name, workshop.address, workshop.phone, workshop.footer, watermark];
  for (const section of model.sections) {
    texts.push(section.title);
    if ("kv" in section) for (const pair of section.kv) texts.push(pair.label, pair.value);
    else if ("table" in section) texts.push(...section.table.head, ...section.table.rows.flat());
    else texts.push(section.text);
  }
  return texts;
}

/**
 * Sets the font a text is written in. The Unicode font has one weight: bold text that needs it
 * is set in its regular weight rather than lose letters.
 */
function setFontFor(doc: jsPDF, text: string, style: "normal" | "bold"): void {
  const font = fontFor(text);
  doc.setFont(font, font === UNICODE_FONT ? "normal" : style);
}

/** Writes a text in its font. */
function writeText(doc: jsPDF, text: string | string[], x: number, y: number, style: "normal" | "bold", options?: { align: "right" | "center" }): void {
  setFontFor(doc, Array.isArray(text) ? text.join("\n") : text, style);
  doc.text(text, x, y, options);
}

/** Sets a table cell in the Unicode font when its text needs it. */
function cellFont(data: CellHookData): void {
  if (fontFor(data.cell.text.join("\n")) === UNICODE_FONT) {
    data.cell.styles.font = UNICODE_FONT;
    data.cell.styles.fontStyle = "normal";
  }
}

const MARGIN = 40;
const LOGO_SIZE = 48;
const FIRST_SECTION_Y = 96;
const LAST_SECTION_START_Y = 760;
const FOOTER_Y = 820;
const TABLE_FONT_SIZE = 8.5;
const TABLE_PADDING = 3;
const ACCENT: [number, number, number] = [31, 155, 255];
const DEMO_COLOUR: [number, number, number] = [200, 120, 0];

/** The end of the table autoTable drew last. */
function lastTableEnd(doc: jsPDF): number {
  return (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable.finalY;
}

function drawHeading(doc: jsPDF, model: ReportModel, width: number): void {
  const { workshop } = model;
  if (isImageLogo(workshop.logo)) {
    try {
      doc.addImage(workshop.logo, MARGIN, 32, LOGO_SIZE, LOGO_SIZE);
    } catch {
      // An image the writer cannot read is left out; the report is still worth having.
    }
  }
  doc.setFontSize(16);
  writeText(doc, model.title, width - MARGIN, 44, "bold", { align: "right" });

  doc.setFontSize(9);
  doc.setTextColor(90);
  const lines = [workshop.name, workshop.address, workshop.phone].filter((line) => line !== "");
  if (lines.length > 0) writeText(doc, lines, workshop.logo !== "" ? 96 : MARGIN, 44, "normal");
  writeText(doc, model.generated, width - MARGIN, 58, "normal", { align: "right" });
}

/**
 * Column widths of a table with code columns (codings, raw values): each other column is at
 * least as wide as its longest word (bold, as in the head), so no word breaks, and the code
 * columns share the rest, their long runs of digits wrapping inside it.
 */
function tableColumns(doc: jsPDF, table: ReportTable, fontSize: number, padding: number): Record<number, { minCellWidth: number }> {
  const codes = table.codeColumns ?? [];
  if (codes.length === 0) return {};
  const widths: Record<number, { minCellWidth: number }> = {};
  doc.setFontSize(fontSize);
  table.head.forEach((head, col) => {
    if (codes.includes(col)) return;
    let widest = 0;
    for (const text of [head, ...table.rows.map((row) => row[col] ?? "")]) {
      for (const word of text.split(/\s+/)) {
        setFontFor(doc, word, "bold");
        widest = Math.max(widest, doc.getTextWidth(word));
      }
    }
    widths[col] = { minCellWidth: widest + 2 * padding + 1 };
  });
  return widths;
}

function drawSections(doc: jsPDF, model: ReportModel, startY: number): void {
  let y = startY;
  const margin = { left: MARGIN, right: MARGIN };
  for (const section of model.sections) {
    if (y > LAST_SECTION_START_Y) {
      doc.addPage();
      y = 40;
    }
    doc.setFontSize(11);
    doc.setTextColor(20);
    writeText(doc, section.title, MARGIN, y, "bold");
    y += 6;
    // A row is never split across two pages: it moves to the next page whole.
    const shared = { startY: y, margin, rowPageBreak: "avoid" as const, didParseCell: cellFont };
    if ("table" in section) {
      autoTable(doc, {
        ...shared,
        theme: "striped",
        head: [section.table.head],
        body: section.table.rows,
        styles: { font: "helvetica", fontSize: TABLE_FONT_SIZE, cellPadding: TABLE_PADDING, textColor: 20 },
        headStyles: { fillColor: ACCENT, textColor: 255, fontStyle: "bold" },
        columnStyles: tableColumns(doc, section.table, TABLE_FONT_SIZE, TABLE_PADDING),
      });
    } else {
      const kv = "kv" in section;
      autoTable(doc, {
        ...shared,
        theme: "plain",
        body: kv ? section.kv.map((pair) => [pair.label, pair.value]) : [[section.text]],
        styles: { font: "helvetica", fontSize: 9, cellPadding: 2, textColor: 20 },
        columnStyles: kv ? { 0: { cellWidth: 150, textColor: 100 } } : {},
      });
    }
    y = lastTableEnd(doc) + 18;
  }
}

function drawFooters(doc: jsPDF, model: ReportModel, width: number): void {
  const pages = doc.getNumberOfPages();
  const prefix = model.workshop.footer !== "" ? `${model.workshop.footer} · ` : "";
  for (let n = 1; n <= pages; n++) {
    doc.setPage(n);
    doc.setFontSize(8);
    doc.setTextColor(120);
    writeText(doc, `${prefix}KARVELO · ${n}/${pages}`, width / 2, FOOTER_Y, "normal", { align: "center" });
  }
}

/** The PDF of a report as Base64 text; `watermark` is the DEMO note in the report language. */
export function renderReportPdf(report: ReportModel, watermark: string): string {
  const model = pdfModel(report);
  const doc = new jsPDF({ orientation: "portrait", unit: "pt", format: "a4" });
  // Every font added goes into the file, so the Unicode font only when some text needs it.
  if (fontFor(modelTexts(model, watermark).join("")) === UNICODE_FONT) {
    doc.addFileToVFS(`${UNICODE_FONT}.ttf`, REPORT_FONT);
    doc.addFont(`${UNICODE_FONT}.ttf`, UNICODE_FONT, "normal");
  }
  const width = doc.internal.pageSize.getWidth();
  drawHeading(doc, model, width);

  let y = FIRST_SECTION_Y;
  if (model.isDemo) {
    doc.setFontSize(10);
    doc.setTextColor(...DEMO_COLOUR);
    writeText(doc, pdfText(watermark), MARGIN, y, "bold");
    y = 112;
  }
  doc.setTextColor(20);
  drawSections(doc, model, y);
  drawFooters(doc, model, width);
  // The document is a byte string (every character below 256), which is what btoa takes.
  return btoa(doc.output());
}
