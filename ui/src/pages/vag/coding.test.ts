import { describe, expect, it } from "vitest";
import {
  CodingHistory,
  codingToHex,
  diffCoding,
  parseCodingText,
  readCodingBackup,
  setCodingBit,
  setCodingByte,
  writeCodingBackup,
  type CodingBackupFields,
} from "./coding";

const hexOfBytes = (n: number) => "AB".repeat(n);

describe("parseCodingText", () => {
  it.each([
    ["01:02 03-04", [1, 2, 3, 4]],
    ["\t0a\n0B ", [0x0a, 0x0b]],
    ["ff-00:7f", [0xff, 0x00, 0x7f]],
    [hexOfBytes(128), Array(128).fill(0xab)],
  ])("%j parses", (text, bytes) => {
    expect(parseCodingText(text)).toEqual({ ok: true, value: bytes });
  });

  it.each([
    ["", "coding_empty"],
    [" :- \n", "coding_empty"],
    ["0102030", "coding_odd_length"],
    // The digit count is checked before the digits themselves.
    ["01G", "coding_odd_length"],
    ["01GG", "coding_not_hex"],
    ["0x01", "coding_not_hex"],
    ["01,002", "coding_not_hex"],
    [hexOfBytes(129), "coding_too_long"],
  ])("%j fails with %s", (text, code) => {
    expect(parseCodingText(text)).toEqual({ ok: false, code });
  });
});

describe("codingToHex", () => {
  it.each([
    [[0x0a, 0xff, 0x00], "", "0AFF00"],
    [[0x0a, 0xff, 0x00], " ", "0A FF 00"],
    [[], " ", ""],
  ])("%j joined by %j", (bytes, separator, text) => {
    expect(codingToHex(bytes, separator)).toBe(text);
  });
});

describe("bit and byte edits", () => {
  const coding = Object.freeze([0x1c, 0x00, 0xff]);

  it.each([
    ["clears bit 2 of byte 0", 0, 2, false, [0x18, 0x00, 0xff]],
    ["sets bit 7 of byte 1", 1, 7, true, [0x1c, 0x80, 0xff]],
    ["sets a bit already set", 0, 3, true, [0x1c, 0x00, 0xff]],
    ["clears bit 0 of the last byte", 2, 0, false, [0x1c, 0x00, 0xfe]],
  ])("setCodingBit %s", (_what, index, bit, on, expected) => {
    expect(setCodingBit(coding, index, bit, on)).toEqual({ ok: true, value: expected });
  });

  it.each([
    ["index -1", -1, 0],
    ["index past the end", 3, 0],
    ["fractional index", 0.5, 0],
    ["bit 8", 0, 8],
    ["bit -1", 0, -1],
    ["fractional bit", 0, 1.5],
  ])("setCodingBit refuses %s", (_what, index, bit) => {
    expect(setCodingBit(coding, index, bit, true)).toEqual({ ok: false, code: "out_of_range" });
  });

  it("setCodingByte replaces one byte of a copy", () => {
    expect(setCodingByte(coding, 1, 0x42)).toEqual({ ok: true, value: [0x1c, 0x42, 0xff] });
    expect(setCodingByte(coding, 2, 0)).toEqual({ ok: true, value: [0x1c, 0x00, 0x00] });
  });

  it.each([
    ["value 256", 0, 256],
    ["value -1", 0, -1],
    ["fractional value", 0, 1.5],
    ["NaN", 0, Number.NaN],
    ["index past the end", 3, 1],
    ["index -1", -1, 1],
  ])("setCodingByte refuses %s", (_what, index, value) => {
    expect(setCodingByte(coding, index, value)).toEqual({ ok: false, code: "out_of_range" });
  });
});

describe("diffCoding", () => {
  it("lists the differing bytes in index order with the changed bits", () => {
    expect(diffCoding([0x1c, 0x0a, 0x3e, 0x8f], [0x18, 0x0a, 0x3e, 0x0e])).toEqual({
      ok: true,
      value: [
        { index: 0, before: 0x1c, after: 0x18, changedMask: 0x04 },
        { index: 3, before: 0x8f, after: 0x0e, changedMask: 0x81 },
      ],
    });
  });

  it("has no rows for equal codings", () => {
    expect(diffCoding([1, 2], [1, 2])).toEqual({ ok: true, value: [] });
  });

  it("refuses codings of different lengths", () => {
    expect(diffCoding([1, 2], [1, 2, 3])).toEqual({ ok: false, code: "coding_length_changed" });
  });
});

describe("CodingHistory", () => {
  const hex = (h: CodingHistory) => codingToHex(h.current);

  it("keeps one entry when the same coding is pushed twice", () => {
    const h = new CodingHistory([1]);
    h.push([2]);
    h.push([2]);
    expect(h.past.map((c) => codingToHex(c))).toEqual(["01"]);
    expect(h.undo()).toBe(true);
    expect(hex(h)).toBe("01");
    expect(h.canUndo).toBe(false);
  });

  it("an edit after an undo empties the redo stack; the current coding pushed again does not", () => {
    const h = new CodingHistory([1]);
    h.push([2]);
    h.push([3]);
    h.undo();
    h.push([2]);
    expect(h.canRedo).toBe(true);
    h.push([4]);
    expect(h.canRedo).toBe(false);
    expect(h.redo()).toBe(false);
    expect(hex(h)).toBe("04");
    h.undo();
    h.undo();
    expect(hex(h)).toBe("01");
  });

  it("undoes and redoes any number of steps", () => {
    const h = new CodingHistory([0]);
    for (let i = 1; i <= 1000; i++) h.push([i & 0xff, i >> 8]);
    let undone = 0;
    while (h.undo()) undone++;
    expect(undone).toBe(1000);
    expect(hex(h)).toBe("00");
    expect(h.undo()).toBe(false);
    while (h.redo());
    expect(hex(h)).toBe("E803");
    expect(h.canRedo).toBe(false);
  });

  it("is not changed through an array pushed into it", () => {
    const edited = [5, 6];
    const h = new CodingHistory([5, 5]);
    h.push(edited);
    edited[0] = 9;
    expect(hex(h)).toBe("0506");
  });
});

describe("coding-backup file", () => {
  const fields: CodingBackupFields = {
    address: "09",
    part_number: "DEMO09CENTRL",
    coding: "1C0A",
    name: "original 09",
    source: "read_from_ecu",
    created_at: "2026-03-01T08:15:00.000Z",
    is_demo: true,
  };

  it("is written with its members in order, two-space indentation and no final line end", () => {
    expect(writeCodingBackup(fields)).toBe(
      [
        "{",
        '  "format": "karvelo.coding.v1",',
        '  "address": "09",',
        '  "part_number": "DEMO09CENTRL",',
        '  "coding": "1C0A",',
        '  "name": "original 09",',
        '  "source": "read_from_ecu",',
        '  "created_at": "2026-03-01T08:15:00.000Z",',
        '  "is_demo": true',
        "}",
      ].join("\n"),
    );
  });

  it("reads back what it wrote", () => {
    expect(readCodingBackup(writeCodingBackup(fields))).toEqual({
      ok: true,
      value: { format: "karvelo.coding.v1", ...fields },
    });
  });

  const file = (members: Record<string, unknown>) =>
    JSON.stringify({ format: "karvelo.coding.v1", address: "09", coding: "1C0A", ...members });

  it.each([
    ["text that is not JSON", "{ format: karvelo", "backup_invalid_json"],
    ["an empty file", "", "backup_invalid_json"],
    ["a JSON array", "[]", "backup_wrong_format"],
    ["JSON null", "null", "backup_wrong_format"],
    ["another format", file({ format: "karvelo.coding.v2" }), "backup_wrong_format"],
    ["no format", JSON.stringify({ address: "09", coding: "1C0A" }), "backup_wrong_format"],
    ["a one-digit address", file({ address: "9" }), "backup_bad_address"],
    ["a three-digit address", file({ address: "09A" }), "backup_bad_address"],
    ["an address given as a number", file({ address: 9 }), "backup_bad_address"],
    ["a missing address, before a bad coding", file({ address: undefined, coding: 5 }), "backup_bad_address"],
    ["a coding given as a number", file({ coding: 1234 }), "backup_bad_coding"],
    ["a missing coding", file({ coding: undefined }), "backup_bad_coding"],
    ["a coding with an odd digit count", file({ coding: "1C0" }), "coding_odd_length"],
    ["an empty coding", file({ coding: "" }), "coding_empty"],
    ["a coding with other characters", file({ coding: "1C0G" }), "coding_not_hex"],
    ["a coding of 129 bytes", file({ coding: hexOfBytes(129) }), "coding_too_long"],
  ])("%s fails", (_what, text, code) => {
    expect(readCodingBackup(text)).toEqual({ ok: false, code });
  });

  it("normalises a minimal file: upper-case address and coding, defaults for the rest", () => {
    const read = readCodingBackup(file({ address: "5f", coding: "0a:1b-2c" }));
    expect(read).toEqual({
      ok: true,
      value: {
        format: "karvelo.coding.v1",
        address: "5F",
        part_number: "",
        coding: "0A:1B-2C",
        name: "",
        source: "imported",
        created_at: "",
        is_demo: false,
      },
    });
  });
});
