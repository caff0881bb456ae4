import { describe, expect, it } from "vitest";
import { i18n, type Lang } from "../../i18n";
import { DTC_TITLES } from "../../views/dtcTitles";
import { filterDtcTitles, LIBRARY_NRCS, LIBRARY_PIDS } from "./library";

const codes = (query: string) => filterDtcTitles(query).map((row) => row.code);

describe("the library's trouble-code search", () => {
  it.each([
    ["misfire", ["P0300", "P0301", "P0302", "P0303", "P0304", "P0305", "P0306"]],
    ["MISFIRE", ["P0300", "P0301", "P0302", "P0303", "P0304", "P0305", "P0306"]],
    ["p017", ["P0171", "P0172", "P0174", "P0175"]],
  ])("%s finds the codes by code or by English title", (query, expected) => {
    expect(codes(query).filter((code) => code.startsWith(expected[0].slice(0, 4)))).toEqual(expected);
  });

  it("finds a code by its Albanian title alone", () => {
    const row = DTC_TITLES.find((r) => r.code === "P0171")!;
    const word = row.sq.split(" ")[0].toLowerCase();
    expect(row.en.toLowerCase()).not.toContain(word);
    expect(codes(word)).toContain("P0171");
  });

  it("keeps the whole table in its order for an empty text and does not trim the text", () => {
    expect(codes("")).toEqual(DTC_TITLES.map((r) => r.code));
    expect(codes("p0300 ")).toEqual([]);
    expect(codes("zzz")).toEqual([]);
  });
});

describe("the reference tables", () => {
  // The tables name their texts by key; a key missing in one language would show raw.
  it.each<Lang>(["sq", "en"])("every PID label, formula and response meaning has a %s text", (lang) => {
    const text = (key: string) => i18n.getResource(lang, "translation", key);
    for (const { key } of LIBRARY_PIDS) {
      expect(typeof text(`pids.${key}`), key).toBe("string");
      expect(typeof text(`library.formulas.${key}`), key).toBe("string");
    }
    for (const { code } of LIBRARY_NRCS) expect(typeof text(`errors.nrc_${code.toLowerCase()}`), code).toBe("string");
  });
});
