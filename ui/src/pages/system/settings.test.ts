import { describe, expect, it } from "vitest";
import { acceptsLogo, backupFileName, globalLogLine, LOGO_MAX_BYTES, numberFieldValue, REFRESH_FIELD, TIMEOUT_FIELD } from "./settings";

describe("the adapter tab's number fields", () => {
  it.each([
    [TIMEOUT_FIELD, "50", "200"],
    [TIMEOUT_FIELD, "99999", "10000"],
    [TIMEOUT_FIELD, "", "2000"],
    [TIMEOUT_FIELD, "0", "2000"],
    [TIMEOUT_FIELD, "abc", "2000"],
    [TIMEOUT_FIELD, "2500", "2500"],
    [REFRESH_FIELD, "4999.5", "4999.5"],
    [REFRESH_FIELD, "0", "500"],
    [REFRESH_FIELD, "-5", "200"],
    [REFRESH_FIELD, "Infinity", "500"],
  ])("%# leaving %s with %j saves %j", (rule, text, saved) => {
    expect(numberFieldValue(text, rule)).toBe(saved);
  });
});

describe("the workshop logo", () => {
  it.each([
    [LOGO_MAX_BYTES, "image/png", true],
    [LOGO_MAX_BYTES + 1, "image/png", false],
    [1000, "image/jpeg", true],
    [1000, "image/svg+xml", false],
  ])("%i bytes of %s accepted: %s", (size, type, accepted) => {
    expect(acceptsLogo({ size, type })).toBe(accepted);
  });
});

describe("the backup file name", () => {
  it("carries the UTC date, so shortly after midnight east of UTC it is the previous day", () => {
    // 00:30 on 14 December in Tirana (UTC+1) is still 13 December in UTC.
    expect(backupFileName(new Date("2026-12-14T00:30:00+01:00"))).toBe("karvelo-backup-2026-12-13.sqlite");
    expect(backupFileName(new Date("2026-01-05T23:59:59Z"))).toBe("karvelo-backup-2026-01-05.sqlite");
  });
});

describe("a line of the global log", () => {
  it("names the session or a dash", () => {
    const row = { id: 1, session_id: null, level: "warn", message: "a\nb", created_at: Date.UTC(2026, 0, 2) };
    expect(globalLogLine(row, "en")).toMatch(/ #- \[warn\] a\nb$/);
    expect(globalLogLine({ ...row, session_id: 7, level: "proto" }, "sq")).toMatch(/ #7 \[proto\] a\nb$/);
  });
});
