import { describe, expect, it } from "vitest";
import { toCsv } from "../../frame/csv";
import { blankVehicle } from "../../frame/types";
import { changeLanguage, currentLang, fixedT, type Lang } from "../../i18n";
import type { EcuIdentity } from "../../frame/types";
import type { SessionDetail } from "./records";
import { buildReportModel, reportCsvRows, reportFileName, reportJson, reportTime, type ReportModel } from "./reportModel";

const STARTED = Date.UTC(2026, 2, 14, 9, 30, 0);
const NOW = Date.UTC(2026, 2, 14, 10, 0, 0);

function identity(address: string, key: string, responded: boolean, part: string | null = null): EcuIdentity {
  return {
    address,
    key,
    responded,
    part_number: part,
    software_version: responded ? "0010" : null,
    hardware_number: null,
    system_name: null,
    serial: null,
    coding: null,
    protocol: "UDS / ISO-TP",
    error: responded ? null : "no_data",
  };
}

/** A DEMO session with a customer's car, two answering units, one silent one, codes and a coding write. */
function fullDetail(): SessionDetail {
  return {
    session: {
      id: 7,
      vehicle_id: 3,
      started_at: STARTED,
      ended_at: STARTED + 1499,
      interface_kind: "demo",
      interface_name: "DEMO",
      protocol: "ISO 15765-4 (CAN 11/500)",
      vin: "DEMVEH00000000001",
      is_demo: 1,
      notes: "",
    },
    vehicle: {
      ...blankVehicle(),
      id: 3,
      vin: "",
      make: "Škoda",
      model: "Octavia",
      engine_code: "",
      mileage: 123456,
      registration: "TR 123 AB",
    },
    customer: { id: 1, name: "Besnik Çela", phone: "", email: "", notes: "", created_at: 1 },
    modules: [identity("01", "engine", true, "04E906016A"), identity("08", "hvac", false), identity("09", "central_electrics", true, "")],
    dtcs: [
      { id: 1, source: "uds", ecu: "01", code: "P0171-00", raw: "017100", status: "2F", created_at: STARTED },
      { id: 2, source: "uds", ecu: "09", code: "B1234-00", raw: "923400", status: "", created_at: STARTED },
      { id: 3, source: "obd", ecu: "7E8", code: "P1234", raw: "1234", status: "confirmed", created_at: STARTED },
    ],
    coding_changes: [
      { id: 1, address: "09", before: "0A1B", after: "0A1F", status: "verified", detail: "", procedure_id: null, created_at: STARTED },
      { id: 2, address: "09", before: "0A1F", after: "", status: "rejected", detail: "nrc_31", procedure_id: null, created_at: STARTED },
    ],
    adaptation_changes: [],
    service_operations: [],
    recordings: [],
    settings: { "workshop.name": "Auto Servis Çeliku", "report.footer": "Faleminderit", language: "sq" },
  };
}

function emptyDetail(): SessionDetail {
  const detail = fullDetail();
  return {
    ...detail,
    session: { ...detail.session, ended_at: null, is_demo: 0, notes: null },
    vehicle: null,
    customer: null,
    modules: [],
    dtcs: [],
    coding_changes: [],
    settings: {},
  };
}

const build = (detail: SessionDetail, lang: Lang = "en") => buildReportModel(detail, fixedT(lang), lang, NOW);

function section(model: ReportModel, title: string) {
  const found = model.sections.find((s) => s.title === title);
  if (!found) throw new Error(`no section ${title}: ${model.sections.map((s) => s.title).join(", ")}`);
  return found;
}

const kvOf = (model: ReportModel, title: string) => {
  const s = section(model, title);
  return "kv" in s ? Object.fromEntries(s.kv.map((p) => [p.label, p.value])) : null;
};

describe("buildReportModel", () => {
  it("gives the sections in their order, with tables only for what the session holds", () => {
    expect(build(fullDetail()).sections.map((s) => s.title)).toEqual([
      "Vehicle and customer",
      "Session",
      "Control modules",
      "Not responding",
      "Fault codes",
      "Coding changes",
      "Notes",
    ]);
    expect(build(emptyDetail()).sections.map((s) => s.title)).toEqual(["Vehicle and customer", "Session", "Fault codes", "Notes"]);
  });

  it("fills vehicle, customer and session, and counts answering and silent units", () => {
    const model = build(fullDetail());
    expect(kvOf(model, "Vehicle and customer")).toEqual({
      Customer: "Besnik Çela",
      "Make and model": "Škoda Octavia",
      // The vehicle has no VIN of its own, so the session's read VIN stands in.
      VIN: "DEMVEH00000000001",
      "Engine code": "—",
      Mileage: "123456 km",
      Registration: "TR 123 AB",
    });
    expect(kvOf(model, "Session")).toEqual({
      Started: reportTime(STARTED, "en"),
      // 1499 ms round to one second.
      Duration: "1 s",
      Interface: "DEMO",
      Protocol: "ISO 15765-4 (CAN 11/500)",
      "Modules scanned": "3",
      "Modules responded": "2",
    });
    expect(section(model, "Control modules")).toEqual({
      title: "Control modules",
      table: {
        head: ["Address", "Module", "Part number", "Software version", "Status"],
        rows: [
          ["01", "Engine", "04E906016A", "0010", "OK"],
          ["08", "Climate control", "—", "—", "Not responding"],
          ["09", "Central electrics", "—", "0010", "OK"],
        ],
      },
    });
    expect(section(model, "Not responding")).toEqual({ title: "Not responding", text: "08 Climate control" });
    expect(model.isDemo).toBe(true);
    expect(model.title).toBe("Diagnostic report");
    expect(model.workshop).toEqual({ name: "Auto Servis Çeliku", address: "", phone: "", logo: "", footer: "Faleminderit" });
  });

  it("titles generic codes only and shows the coding changes with their outcome", () => {
    const model = build(fullDetail());
    expect(section(model, "Fault codes")).toEqual({
      title: "Fault codes",
      table: {
        head: ["Code", "ECU", "Status", "Description"],
        rows: [
          ["P0171-00", "01", "2F", "System Too Lean (Bank 1)"],
          // Manufacturer-specific codes get no generic title, whatever the table holds.
          ["B1234-00", "09", "—", "No definition available"],
          ["P1234", "7E8", "confirmed", "No definition available"],
        ],
      },
    });
    expect(section(model, "Coding changes")).toEqual({
      title: "Coding changes",
      table: {
        head: ["Address", "Before", "After", "Result"],
        rows: [
          ["09", "0A1B", "0A1F", "Write verified"],
          ["09", "0A1F", "—", "The ECU rejected the write"],
        ],
        codeColumns: [1, 2],
      },
    });
    expect(section(model, "Notes")).toEqual({ title: "Notes", text: "—" });
  });

  it("gives dashes and zero counts for a session without vehicle, units or codes, still open", () => {
    const model = build(emptyDetail());
    expect(kvOf(model, "Vehicle and customer")).toEqual({
      Customer: "—",
      "Make and model": "—",
      VIN: "DEMVEH00000000001",
      "Engine code": "—",
      Mileage: "—",
      Registration: "—",
    });
    const session = kvOf(model, "Session")!;
    expect([session.Duration, session["Modules scanned"], session["Modules responded"]]).toEqual(["Session still open", "0", "0"]);
    expect(section(model, "Fault codes")).toEqual({ title: "Fault codes", text: "No fault codes found." });
    expect(section(build(emptyDetail(), "sq"), "Kodet e defekteve")).toEqual({
      title: "Kodet e defekteve",
      text: "Nuk u gjet asnjë kod defekti.",
    });
    expect(section(model, "Notes")).toEqual({ title: "Notes", text: "—" });
    expect(model.isDemo).toBe(false);
    expect(model.workshop).toEqual({ name: "", address: "", phone: "", logo: "", footer: "" });
  });

  it("lists adaptation changes and service operations, a status without a text as itself", () => {
    const detail = emptyDetail();
    detail.adaptation_changes = [
      { id: 1, address: "17", channel: "2A", before: "01", after: "", status: "verified", created_at: STARTED },
    ];
    detail.service_operations = [
      { id: 1, procedure_id: "demo_oil_service_reset", status: "verified", detail: "", created_at: STARTED },
      { id: 2, procedure_id: "", status: "cleared", detail: "", created_at: Number.NaN },
    ];
    const model = build(detail);
    expect(section(model, "Adaptation changes")).toEqual({
      title: "Adaptation changes",
      table: {
        head: ["Address", "Data identifier (DID)", "Before", "After", "Result"],
        rows: [["17", "2A", "01", "—", "verified"]],
        codeColumns: [2, 3],
      },
    });
    expect(section(model, "Service operations")).toEqual({
      title: "Service operations",
      table: {
        head: ["Time", "Operation", "Result"],
        rows: [
          [reportTime(STARTED, "en"), "demo_oil_service_reset", "Result verified"],
          ["—", "—", "cleared"],
        ],
      },
    });
  });

  it("writes the report in its own language whatever the interface language is", () => {
    const before = currentLang();
    changeLanguage("sq");
    try {
      const en = build(fullDetail(), "en");
      expect(en.sections[0].title).toBe("Vehicle and customer");
      expect(en.generated).toBe(new Date(NOW).toLocaleString("en-GB"));
      const sq = build(fullDetail(), "sq");
      expect(sq.title).toBe("Raport diagnostikimi");
      expect(sq.generated).toBe(new Date(NOW).toLocaleString("sq-AL"));
      const codes = section(sq, "Kodet e defekteve");
      expect("table" in codes && codes.table.rows[0][3]).toBe("Përzierja shumë e varfër (Banka 1)");
      expect(currentLang()).toBe("sq");
    } finally {
      changeLanguage(before);
    }
  });
});

describe("report files", () => {
  it("writes the CSV as title, workshop and sections, quoting a note with a semicolon", () => {
    const detail = fullDetail();
    detail.session.notes = 'Oil leak; "check" next visit';
    const csv = toCsv(reportCsvRows(build(detail)));
    const lines = csv.slice(1).split("\r\n");
    expect(csv.startsWith("\uFEFF")).toBe(true);
    expect(lines.slice(0, 5)).toEqual(["Diagnostic report", "Auto Servis Çeliku", "", "Vehicle and customer", "Customer,Besnik Çela"]);
    expect(lines).toContain("Code,ECU,Status,Description");
    expect(lines).toContain("P0171-00,01,2F,System Too Lean (Bank 1)");
    expect(lines.slice(-3)).toEqual(["Notes", '"Oil leak; ""check"" next visit"', ""]);
  });

  it("writes the JSON file with its members in order and the detail unchanged", () => {
    const detail = fullDetail();
    const model = build(detail, "sq");
    const text = reportJson(detail, model);
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual(["format", "language", "is_demo", "generated", "data"]);
    expect(parsed).toEqual({ format: "karvelo.report.v1", language: "sq", is_demo: true, generated: model.generated, data: detail });
    expect(text.split("\n")[1]).toBe('  "format": "karvelo.report.v1",');
  });

  it("names the files by session and language", () => {
    expect(reportFileName(12, "en", "pdf")).toBe("karvelo-report-12-en.pdf");
    expect(reportFileName(3, "sq", "json")).toBe("karvelo-report-3-sq.json");
  });
});
