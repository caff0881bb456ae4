import { describe, expect, it } from "vitest";
import { adapterTimeoutMs, numberSetting, parseJsonOr, readReportLang, readWorkshop, settingOr } from "./settings";

describe("settings as the interface reads them", () => {
  it("takes the default only for an absent key; a stored empty text stays", () => {
    expect(settingOr({}, "adapter.baud")).toBe("38400");
    expect(settingOr({ "adapter.port": "/dev/ttyUSB0" }, "adapter.port")).toBe("/dev/ttyUSB0");
    expect(settingOr({ "report.language": "" }, "report.language")).toBe("");
  });

  it.each([
    [{}, 2000],
    [{ "adapter.timeout_ms": "5000" }, 5000],
    [{ "adapter.timeout_ms": "" }, 2000],
    [{ "adapter.timeout_ms": "soon" }, 2000],
  ])("reads the adapter time-out from %j", (settings, ms) => {
    expect(numberSetting(settings, "adapter.timeout_ms")).toBe(ms);
  });

  it.each([
    ["unset", undefined, 2000],
    ["a whole number", "5000", 5000],
    ["a fraction, rounded", "2500.5", 2501],
    ["a fraction rounding down", "2500.4", 2500],
    ["blanks around it", " 3000 ", 3000],
    ["zero", "0", 2000],
    ["a negative value", "-500", 2000],
    ["a fraction that rounds to zero", "0.4", 2000],
    ["text", "soon", 2000],
    ["an empty text", "", 2000],
  ])("sends the adapter time-out as whole milliseconds: %s", (_name, stored, ms) => {
    const settings: Record<string, string> = stored === undefined ? {} : { "adapter.timeout_ms": stored };
    const sent = adapterTimeoutMs(settings);
    expect(sent).toBe(ms);
    expect(Number.isInteger(sent)).toBe(true);
  });

  it.each([
    ['["rpm","speed"]', [], ["rpm", "speed"]],
    ['{"a":[12,13]}', {}, { a: [12, 13] }],
    ["", [], []],
    [undefined, {}, {}],
    [null, [], []],
    ["{broken", { x: 1 }, { x: 1 }],
    ["null", [], null],
  ])("parses %j", (text, fallback, value) => {
    expect(parseJsonOr(text, fallback)).toEqual(value);
  });

  it.each([
    [{}, "sq"],
    [{ "report.language": "en" }, "en"],
    [{ "report.language": "de" }, "sq"],
  ])("reads the report language from %j", (settings, lang) => {
    expect(readReportLang(settings)).toBe(lang);
  });

  it("reads the workshop heading with empty texts for absent keys", () => {
    expect(readWorkshop({ "workshop.name": "Servisi", "report.footer": "Faleminderit" })).toEqual({
      name: "Servisi",
      address: "",
      phone: "",
      logo: "",
      footer: "Faleminderit",
    });
  });
});
