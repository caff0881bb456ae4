import { describe, expect, it } from "vitest";
import { readCodingBackup, type CodingBackup } from "./coding";
import {
  byteBits,
  byteFieldValue,
  canWriteCoding,
  changedBitsText,
  importedProposal,
  proposalFile,
  proposalFileName,
  proposalFromText,
  writeRequestBytes,
} from "./longCoding";

describe("canWriteCoding", () => {
  it.each([
    ["4 bytes fit one frame of a single-frame adapter", 4, true, false, true],
    ["5 bytes need multi-frame sending", 5, true, false, false],
    ["5 bytes on a multi-frame adapter", 5, true, true, true],
    ["30 bytes on a multi-frame adapter", 30, true, true, true],
    ["nothing without single-frame writing", 1, false, true, false],
  ])("%s", (_what, length, single, multi, allowed) => {
    expect(canWriteCoding(length, single, multi)).toBe(allowed);
  });

  it("counts the service and the identifier in the request", () => {
    expect(writeRequestBytes(4)).toBe(7);
    expect(writeRequestBytes(5)).toBe(8);
  });
});

describe("editor texts", () => {
  it.each([
    [3, 0x81, "3.0, 3.7"],
    [0, 0x04, "0.2"],
    [12, 0xff, "12.0, 12.1, 12.2, 12.3, 12.4, 12.5, 12.6, 12.7"],
    [1, 0, ""],
  ])("byte %i with mask %i changes %j", (index, mask, text) => {
    expect(changedBitsText(index, mask)).toBe(text);
  });

  it.each([
    [0x1c, "00011100"],
    [0, "00000000"],
    [0xff, "11111111"],
  ])("byte %i in binary is %s", (value, bits) => {
    expect(byteBits(value)).toBe(bits);
  });

  it.each([
    ["a", 0x00, 0x0a],
    ["1f", 0x00, 0x1f],
    ["FF", 0x00, 0xff],
    ["0A", 0x0a, null],
    ["a", 0x0a, null],
    ["100", 0x00, null],
    ["", 0x00, null],
    ["g", 0x00, null],
    [" 1", 0x00, null],
  ])("byte field %j over %i applies %j", (text, current, value) => {
    expect(byteFieldValue(text, current)).toBe(value);
  });
});

describe("proposalFromText", () => {
  it.each([
    ["1c 0a 3e 8f", 4, { ok: true, value: [0x1c, 0x0a, 0x3e, 0x8f] }],
    ["1c0a3e", 4, { ok: false, code: "coding_length_changed" }],
    ["1c0a3e8f00", 4, { ok: false, code: "coding_length_changed" }],
    ["1c0a3e8", 4, { ok: false, code: "coding_odd_length" }],
    ["", 4, { ok: false, code: "coding_empty" }],
  ])("%j against an original of %i bytes", (text, length, result) => {
    expect(proposalFromText(text, length)).toEqual(result);
  });
});

describe("importedProposal", () => {
  const backup = (members: Partial<CodingBackup>): CodingBackup => ({
    format: "karvelo.coding.v1",
    address: "09",
    part_number: "DEMO09CENTRL",
    coding: "1C0A",
    name: "",
    source: "karvelo",
    created_at: "",
    is_demo: true,
    ...members,
  });

  it.each([
    ["a matching backup", backup({}), "09", 2, "DEMO09CENTRL", { ok: true, value: [0x1c, 0x0a] }],
    ["a backup without part number fits any unit part", backup({ part_number: "" }), "09", 2, "OTHER", { ok: true, value: [0x1c, 0x0a] }],
    ["a unit without part number takes any backup", backup({}), "09", 2, "", { ok: true, value: [0x1c, 0x0a] }],
    ["another unit's backup", backup({ address: "17" }), "09", 2, "DEMO09CENTRL", { ok: false, code: "backup_wrong_module" }],
    ["the unit is checked before the coding", backup({ address: "17", coding: "1" }), "09", 2, "", { ok: false, code: "backup_wrong_module" }],
    ["a coding of another length", backup({ coding: "1C0A00" }), "09", 2, "DEMO09CENTRL", { ok: false, code: "coding_length_changed" }],
    ["the length is checked before the part number", backup({ coding: "1C", part_number: "X" }), "09", 2, "Y", { ok: false, code: "coding_length_changed" }],
    ["another part number", backup({ part_number: "DEMO09CENTRM" }), "09", 2, "DEMO09CENTRL", { ok: false, code: "backup_part_mismatch" }],
    ["part numbers differ by case", backup({ part_number: "demo09centrl" }), "09", 2, "DEMO09CENTRL", { ok: false, code: "backup_part_mismatch" }],
  ])("%s", (_what, b, address, length, part, result) => {
    expect(importedProposal(b, address, length, part)).toEqual(result);
  });

  it("takes a file of address 5f into the unit 5F", () => {
    const read = readCodingBackup(JSON.stringify({ format: "karvelo.coding.v1", address: "5f", coding: "0a0b" }));
    if (!read.ok) throw new Error(read.code);
    expect(importedProposal(read.value, "5F", 2, "PART")).toEqual({ ok: true, value: [0x0a, 0x0b] });
  });
});

describe("proposal export", () => {
  it("names the file by address and time and marks its source", () => {
    const text = proposalFile("09", "DEMO09CENTRL", [0x18, 0x0a], true, new Date(Date.UTC(2026, 11, 13, 19, 5, 1, 42)));
    expect(JSON.parse(text)).toEqual({
      format: "karvelo.coding.v1",
      address: "09",
      part_number: "DEMO09CENTRL",
      coding: "180A",
      name: "09 2026-12-13T19:05:01.042Z",
      source: "karvelo",
      created_at: "2026-12-13T19:05:01.042Z",
      is_demo: true,
    });
    expect(proposalFileName("09")).toBe("coding-09.json");
  });
});
