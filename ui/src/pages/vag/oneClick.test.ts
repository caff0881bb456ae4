import { describe, expect, it } from "vitest";
import { applyButtons, filterByCategory, localText, type ProcedureEntry, type ProcedureState } from "./oneClick";

function entry(id: string, category: string, executable: boolean, state: ProcedureState | null, reasons: string[] = []): ProcedureEntry {
  return {
    procedure: {
      id,
      category,
      ecu: { address: "09", part_numbers: ["DEMO09CENTRL"], software_versions: [], coding_length: 30 },
      changes: [],
      source: "test",
      name: { en: id },
      description: {},
      side_effects: {},
      verified: true,
      demo_only: true,
      risk: "low",
    },
    compatibility: { executable, reasons, current_state: state },
  };
}

describe("applyButtons", () => {
  it.each([
    ["not connected", false, null, ["not_connected"], false, false],
    ["not executable although the state is known", false, "other", ["proc_software_mismatch"], false, false],
    ["executable, state other", true, "other", [], true, true],
    ["executable, state unknown", true, null, [], true, true],
    ["executable, already enabled", true, "enabled", [], false, true],
    ["executable, already disabled", true, "disabled", [], true, false],
  ] as const)("%s", (_name, executable, state, reasons, enable, restore) => {
    expect(applyButtons(entry("p", "lighting", executable, state, [...reasons]))).toEqual({ enable, restore });
  });
});

describe("filterByCategory", () => {
  const list = [entry("a", "lighting", true, null), entry("b", "indicators", true, null), entry("c", "lighting", true, null)];

  it("keeps every entry in the host's order for the empty filter", () => {
    expect(filterByCategory(list, "").map((e) => e.procedure.id)).toEqual(["a", "b", "c"]);
  });

  it("keeps only the chosen category", () => {
    expect(filterByCategory(list, "lighting").map((e) => e.procedure.id)).toEqual(["a", "c"]);
    expect(filterByCategory(list, "wipers")).toEqual([]);
  });
});

describe("localText", () => {
  it.each([
    ["the interface language", { sq: "Ndriçim", en: "Lighting" }, "sq", "Ndriçim"],
    ["English when the language has no text", { en: "Lighting" }, "sq", "Lighting"],
    ["English when the language's text is empty", { sq: "", en: "Lighting" }, "sq", "Lighting"],
    ["empty when neither exists", { de: "Licht" }, "en", ""],
    ["empty for a missing map", null, "en", ""],
  ] as const)("%s", (_name, text, lang, expected) => {
    expect(localText(text, lang)).toBe(expected);
  });
});
