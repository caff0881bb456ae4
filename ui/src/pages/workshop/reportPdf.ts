// The report as a PDF: A4 portrait in points, Helvetica. The standard Helvetica of PDF readers
// is written in the Windows Latin-1 encoding, which holds the Albanian letters (ë, ç) and the
// dash of missing values, so no font has to be embedded.
import { jsPDF } from "jspdf";
import autoTable from "jspdf-autotable";
import { isImageLogo, type ReportModel, type ReportSection } from "./reportModel";

// The characters of Windows Latin-1 beyond ASCII and Latin-1 proper.
const WIN_ANSI_EXTRA = new Set("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");

function inWinAnsi(ch: string): boolean {
  const code = ch.codePointAt(0)!;
  return code === 0x09 || code === 0x0a || code === 0x0d || (code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || WIN_ANSI_EXTRA.has(ch);
}

/**
 * Text the standard font can show. A letter outside its encoding would come out as a different
 * glyph (a name with Ş printed with ^), so it loses its accent instead (Ş becomes S), a special
 * blank becomes a plain one, and what has no such plain form becomes "?".
 */
export function pdfText(text: string): string {
  let out = "";
  for (const ch of text) {
    if (inWinAnsi(ch)) {
      out += ch;
      continue;
    }
    // Locale texts of dates use narrow and other special blanks.
    if (/\p{Zs}/u.test(ch)) {
      out += " ";
      continue;
    }
    const plain = ch.normalize("NFD").replace(/\p{M}/gu, "");
    out += plain !== "" && [...plain].every(inWinAnsi) ? plain : "?";
  }
  return out;
}

function pdfSection(section: ReportSection): ReportSection {
  const title = pdfText(section.title);
  if ("kv" in section) return { title, kv: section.kv.map((p) => ({ label: pdfText(p.label), value: pdfText(p.value) })) };
  if ("table" in section) {
    return { title, table: { head: section.table.head.map(pdfText), rows: section.table.rows.map((r) => r.map(pdfText)) } };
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

const MARGIN = 40;
const LOGO_SIZE = 48;
const FIRST_SECTION_Y = 96;
const LAST_SECTION_START_Y = 760;
const FOOTER_Y = 820;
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
  doc.setFont("helvetica", "bold");
  doc.setFontSize(16);
  doc.text(model.title, width - MARGIN, 44, { align: "right" });

  doc.setFont("helvetica", "normal");
  doc.setFontSize(9);
  doc.setTextColor(90);
  const lines = [workshop.name, workshop.address, workshop.phone].filter((line) => line !== "");
  if (lines.length > 0) doc.text(lines, workshop.logo !== "" ? 96 : MARGIN, 44);
  doc.text(model.generated, width - MARGIN, 58, { align: "right" });
}

function drawSections(doc: jsPDF, model: ReportModel, startY: number): void {
  let y = startY;
  const margin = { left: MARGIN, right: MARGIN };
  for (const section of model.sections) {
    if (y > LAST_SECTION_START_Y) {
      doc.addPage();
      y = 40;
    }
    doc.setFont("helvetica", "bold");
    doc.setFontSize(11);
    doc.setTextColor(20);
    doc.text(section.title, MARGIN, y);
    y += 6;
    if ("table" in section) {
      autoTable(doc, {
        startY: y,
        margin,
        theme: "striped",
        head: [section.table.head],
        body: section.table.rows,
        styles: { font: "helvetica", fontSize: 8.5, cellPadding: 3, textColor: 20 },
        headStyles: { fillColor: ACCENT, textColor: 255, fontStyle: "bold" },
      });
    } else {
      const kv = "kv" in section;
      autoTable(doc, {
        startY: y,
        margin,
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
    doc.setFont("helvetica", "normal");
    doc.setFontSize(8);
    doc.setTextColor(120);
    doc.text(`${prefix}KARVELO · ${n}/${pages}`, width / 2, FOOTER_Y, { align: "center" });
  }
}

/** The PDF of a report as Base64 text; `watermark` is the DEMO note in the report language. */
export function renderReportPdf(report: ReportModel, watermark: string): string {
  const model = pdfModel(report);
  const doc = new jsPDF({ orientation: "portrait", unit: "pt", format: "a4" });
  const width = doc.internal.pageSize.getWidth();
  drawHeading(doc, model, width);

  let y = FIRST_SECTION_Y;
  if (model.isDemo) {
    doc.setFont("helvetica", "bold");
    doc.setFontSize(10);
    doc.setTextColor(...DEMO_COLOUR);
    doc.text(pdfText(watermark), MARGIN, y);
    y = 112;
  }
  doc.setTextColor(20);
  drawSections(doc, model, y);
  drawFooters(doc, model, width);
  // The document is a byte string (every character below 256), which is what btoa takes.
  return btoa(doc.output());
}
