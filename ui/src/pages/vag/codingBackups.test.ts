import { describe, expect, it } from "vitest";
import { backupRowFile, backupRowFileName, type BackupRow } from "./codingBackups";

const row = (members: Partial<BackupRow>): BackupRow => ({
  id: 7,
  address: "09",
  part_number: "DEMO09CENTRL",
  coding: "1C0A",
  kind: "original",
  name: "",
  source: "read_from_ecu",
  vin: null,
  is_demo: 1,
  created_at: Date.UTC(2026, 2, 1, 8, 15, 0, 250),
  ...members,
});

describe("backup row export", () => {
  it("an original without a name is called by its kind and address", () => {
    expect(JSON.parse(backupRowFile(row({})))).toEqual({
      format: "karvelo.coding.v1",
      address: "09",
      part_number: "DEMO09CENTRL",
      coding: "1C0A",
      name: "original 09",
      source: "read_from_ecu",
      created_at: "2026-03-01T08:15:00.250Z",
      is_demo: true,
    });
  });

  it.each([
    ["a named profile keeps its name", row({ kind: "profile", name: "Winter", source: "user" }), { name: "Winter", source: "user" }],
    ["a missing part number is empty", row({ part_number: null }), { part_number: "" }],
    ["a workshop backup is no demo", row({ is_demo: 0 }), { is_demo: false }],
  ])("%s", (_what, r, members) => {
    expect(JSON.parse(backupRowFile(r))).toMatchObject(members);
  });

  it("is saved as coding-<address>-<id>.json", () => {
    expect(backupRowFileName({ address: "5F", id: 12 })).toBe("coding-5F-12.json");
  });
});
