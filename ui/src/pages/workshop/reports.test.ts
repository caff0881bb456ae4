import { describe, expect, it, vi } from "vitest";
import type { CommandError } from "../../frame/commandError";
import { blankVehicle } from "../../frame/types";
import { formatDateTime, orDash } from "../../format/format";
import { fixedT } from "../../i18n";
import type { SessionDetail } from "./records";
import type { SessionRow } from "../../frame/types";
import { sessionVehicleText } from "../../views/vehicleRecord";
import { buildReportModel } from "./reportModel";
import {
  choiceRowOf,
  initialSessionId,
  mayHaveOlder,
  rememberChoice,
  saveReport,
  SESSION_PAGE,
  sessionChoiceLabel,
  sessionChoices,
  type SaveReportDeps,
} from "./reports";

function row(overrides: Partial<SessionRow>): SessionRow {
  return {
    id: 5,
    vehicle_id: null,
    started_at: Date.UTC(2026, 0, 2, 8, 0),
    ended_at: null,
    interface_kind: "demo",
    interface_name: "DEMO",
    protocol: "",
    vin: "",
    is_demo: 0,
    notes: "",
    make: null,
    model: null,
    registration: null,
    dtc_count: 0,
    coding_count: 0,
    ...overrides,
  };
}

describe("session choice", () => {
  it.each([
    [{ make: "VW", model: "Golf", vin: "WVWZZZ1KZAW000001" }, "VW Golf", "VW Golf"],
    [{ make: "VW", vin: "WVWZZZ1KZAW000001" }, "VW", "VW"],
    [{ vin: "WVWZZZ1KZAW000001" }, "WVWZZZ1KZAW000001", "WVWZZZ1KZAW000001"],
    [{ interface_name: "ELM327 v1.5" }, "ELM327 v1.5", "—"],
  ])("names the session by its vehicle, VIN or interface (%o)", (fields, choice, history) => {
    const r = row(fields);
    expect(sessionChoiceLabel(r, "en")).toBe(`#5 · ${formatDateTime(r.started_at, "en")} · ${choice}`);
    // The history list shows the same vehicle text, a dash when there is none.
    expect(orDash(sessionVehicleText(r))).toBe(history);
  });

  it("marks a DEMO session right after its number, where a long vehicle name cannot hide it", () => {
    const r = row({ is_demo: 1, make: "Mercedes-Benz Nutzfahrzeuge", model: "Sprinter 316 CDI Kastenwagen Hochdach Extralang" });
    expect(sessionChoiceLabel(r, "sq")).toBe(`#5 · DEMO · ${formatDateTime(r.started_at, "sq")} · ${r.make} ${r.model}`);
  });

  it.each([
    [9, [row({ id: 12 })], 9],
    ["9", [row({ id: 12 })], 9],
    [undefined, [row({ id: 12 }), row({ id: 11 })], 12],
    [undefined, [], null],
    [undefined, null, null],
  ] as const)("starts on the asked session, else the newest (%s)", (param, rows, expected) => {
    expect(initialSessionId(param, rows as SessionRow[] | null)).toBe(expected);
  });

});

/** A session's detail with nothing recorded but the session and its vehicle. */
function detailOf(session: SessionDetail["session"], vehicle: SessionDetail["vehicle"]): SessionDetail {
  return { session, vehicle, customer: null, modules: [], dtcs: [], coding_changes: [], adaptation_changes: [], service_operations: [], recordings: [], settings: {} };
}

describe("sessionChoices", () => {
  const listed = [row({ id: 300, started_at: 3000 }), row({ id: 299, started_at: 2000, make: "Škoda", model: "Octavia" })];
  const old = detailOf(
    { id: 2, vehicle_id: 1, started_at: 1000, ended_at: null, interface_kind: "demo", interface_name: "DEMO", protocol: "", vin: "", is_demo: 1, notes: "" },
    { ...blankVehicle(), make: "VW", model: "Golf" },
  );
  const ids = (choices: { id: number }[]) => choices.map((c) => c.id);

  it("lists every listed session when the chosen one is among them", () => {
    expect(sessionChoices(listed, [choiceRowOf(detailOf({ ...old.session, id: 299, started_at: 2000 }, null))], 299, "en")).toEqual(
      listed.map((r) => ({ id: r.id, label: sessionChoiceLabel(r, "en") })),
    );
  });

  it("keeps the whole list and adds an older chosen session with its full label from the detail", () => {
    const choices = sessionChoices(listed, [choiceRowOf(old)], 2, "en");
    expect(ids(choices)).toEqual([300, 299, 2]);
    expect(choices[2].label).toBe(`#2 · DEMO · ${formatDateTime(1000, "en")} · VW Golf`);
  });

  it("shows the chosen session by its number until its detail arrives", () => {
    expect(sessionChoices(listed, [], 7, "sq")).toEqual([...listed.map((r) => ({ id: r.id, label: sessionChoiceLabel(r, "sq") })), { id: 7, label: "#7" }]);
    expect(ids(sessionChoices(listed, [choiceRowOf(old)], 7, "sq"))).toEqual([300, 299, 2, 7]);
  });

  it("keeps an older session chosen before in the list when another is chosen, each placed by its start time", () => {
    const newer = choiceRowOf({ ...old, session: { ...old.session, id: 9, started_at: 2500 } });
    let seen = rememberChoice([], choiceRowOf(old));
    seen = rememberChoice(seen, newer);
    expect(ids(sessionChoices(listed, seen, 300, "en"))).toEqual([300, 9, 299, 2]);
    // Chosen again, a session is listed once, labelled from its newest detail.
    seen = rememberChoice(seen, { ...choiceRowOf(old), make: "Audi", model: "A4" });
    const choices = sessionChoices(listed, seen, 2, "en");
    expect(ids(choices)).toEqual([300, 9, 299, 2]);
    expect(choices[3].label).toContain("Audi A4");
  });

  it("asks for older sessions only while the host gave as many as were asked for", () => {
    const full = Array.from({ length: SESSION_PAGE }, (_, i) => row({ id: 207 - i }));
    expect(mayHaveOlder(full, SESSION_PAGE)).toBe(true);
    expect(mayHaveOlder(full.concat(listed).slice(0, 207), 2 * SESSION_PAGE)).toBe(false);
    expect(mayHaveOlder(null, SESSION_PAGE)).toBe(false);
  });
});

describe("saveReport", () => {
  const detail = detailOf(
    { id: 4, vehicle_id: null, started_at: 1, ended_at: 2, interface_kind: "demo", interface_name: "DEMO", protocol: "", vin: "", is_demo: 1, notes: "a; b" },
    { ...blankVehicle(), make: "VW" },
  );
  const model = buildReportModel(detail, fixedT("en"), "en");
  const failure: CommandError = { code: "io_error", message: "Permission denied" };

  function deps(path: string | null, write?: CommandError, record?: CommandError): SaveReportDeps & { calls: unknown[][] } {
    const calls: unknown[][] = [];
    return {
      calls,
      save: vi.fn(async (name: string, contents: string, kind) => {
        calls.push(["save", name, contents, kind]);
        if (write) throw write;
        return path;
      }),
      record: vi.fn(async (args) => {
        calls.push(["report_record", args]);
        if (record) throw record;
        return 1;
      }),
    };
  }

  it("writes the file and then records it with its path, language and format", async () => {
    const d = deps("/tmp/r.csv");
    await expect(saveReport("csv", 4, detail, model, d)).resolves.toBe("/tmp/r.csv");
    expect(d.calls[0].slice(0, 2)).toEqual(["save", "karvelo-report-4-en.csv"]);
    expect(d.calls[0][2]).toContain('"a; b"');
    expect(d.calls[0][3]).toEqual({ ext: "csv", label: "CSV" });
    expect(d.calls[1]).toEqual(["report_record", { sessionId: 4, language: "en", format: "csv", filePath: "/tmp/r.csv" }]);
  });

  it("writes the PDF as Base64", async () => {
    const d = deps("/tmp/r.pdf");
    await saveReport("pdf", 4, detail, model, d);
    expect(d.calls[0][3]).toEqual({ ext: "pdf", label: "PDF", base64: true });
    expect(atob(d.calls[0][2] as string).startsWith("%PDF")).toBe(true);
    // The first PDF loads the report writer and its font on demand: seconds on a loaded machine.
  }, 30_000);

  it("tells the page the file is made before it asks for the path, and also when making it failed", async () => {
    const d = deps("/tmp/r.csv");
    d.ready = () => d.calls.push(["ready"]);
    await saveReport("csv", 4, detail, model, d);
    expect(d.calls.map((c) => c[0])).toEqual(["ready", "save", "report_record"]);

    const broken = deps("/tmp/r.csv");
    broken.ready = () => broken.calls.push(["ready"]);
    const noRows = { ...model, sections: null } as unknown as typeof model;
    await expect(saveReport("csv", 4, detail, noRows, broken)).rejects.toThrow();
    expect(broken.calls.map((c) => c[0])).toEqual(["ready"]);
  });

  it("records nothing when the user cancels", async () => {
    const d = deps(null);
    await expect(saveReport("json", 4, detail, model, d)).resolves.toBeNull();
    expect(d.calls.map((c) => c[0])).toEqual(["save"]);
  });

  it("records nothing when the file could not be written, and passes the error on", async () => {
    const d = deps("/tmp/r.json", failure);
    await expect(saveReport("json", 4, detail, model, d)).rejects.toEqual(failure);
    expect(d.calls.map((c) => c[0])).toEqual(["save"]);
  });

  it("passes on a failed record, so the page does not count the report as recorded", async () => {
    const refused: CommandError = { code: "database_error", message: "FOREIGN KEY constraint failed" };
    await expect(saveReport("json", 4, detail, model, deps("/tmp/r.json", undefined, refused))).rejects.toEqual(refused);
  });
});
