import { describe, expect, it } from "vitest";
import en from "../i18n/en";
import sq from "../i18n/sq";
import { WRITE_STATUSES, WRITE_STEPS, writeMayHaveChanged, writeReportDetail, writeStatusTone } from "./writeReport";

describe("writeStatusTone", () => {
  it.each([
    ["verified", "ok"],
    ["blocked", "warn"],
    ["rejected", "err"],
    ["unknown", "err"],
    ["accepted_unverified", "warn"],
    ["verification_mismatch", "err"],
    // A status the interface does not know must never look like success.
    ["written_somehow", "err"],
    ["toString", "err"],
  ])("%s is shown in the %s tone", (status, tone) => {
    expect(writeStatusTone(status)).toBe(tone);
  });
});

describe("writeMayHaveChanged", () => {
  it.each([
    ["blocked", false],
    ["rejected", false],
    ["verified", true],
    ["verification_mismatch", true],
    ["accepted_unverified", true],
    ["unknown", true],
    // A status the interface does not know may hide a changed unit.
    ["written_somehow", true],
  ])("a %s write may have changed the unit: %s", (status, changed) => {
    expect(writeMayHaveChanged(status)).toBe(changed);
  });
});

describe("writeReportDetail", () => {
  it.each([
    ["a rejection gives its negative-response code", { reason: "nrc_33" }, "nrc_33"],
    ["a mismatch gives the coding read back", { read_back: "0A0B" }, "0A0B"],
    ["the reason wins over a read-back", { reason: "timeout", read_back: "0A0B" }, "timeout"],
    ["a verified report has no line", {}, null],
    ["an empty reason has no line", { reason: "" }, null],
  ])("%s", (_what, report, expected) => {
    expect(writeReportDetail(report)).toBe(expected);
  });
});

describe("write report texts", () => {
  it.each([["en", en], ["sq", sq]] as const)("every status and step has its texts in %s", (_lang, texts) => {
    for (const status of WRITE_STATUSES) {
      expect(texts.write_status[status], status).toBeTruthy();
      expect(texts.write_status[`${status}_body`], `${status}_body`).toBeTruthy();
    }
    for (const step of WRITE_STEPS) expect(texts.write_steps[step], step).toBeTruthy();
  });
});
