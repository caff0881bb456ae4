import { describe, expect, it } from "vitest";
import { addSessionRead, canReadDid, didFieldText, SESSION_READS_LIMIT, type SessionRead } from "./adaptations";

describe("the identifier field", () => {
  it.each([
    ["f18c", "F18C", true],
    ["F187", "F187", true],
    ["0600", "0600", true],
    ["f18", "F18", false],
    ["", "", false],
    ["f18c9", "F18C", true],
    ["F1G7", "F1G7", false],
    ["f1 8", "F1 8", false],
  ])("typing %j shows %j (readable: %s)", (typed, shown, readable) => {
    expect(didFieldText(typed)).toBe(shown);
    expect(canReadDid("09", didFieldText(typed))).toBe(readable);
  });

  it("reads nothing without a chosen unit", () => {
    expect(canReadDid(null, "F187")).toBe(false);
  });
});

describe("the reads of this visit", () => {
  const read = (n: number): SessionRead => ({
    address: "09",
    read: { did: n.toString(16).toUpperCase().padStart(4, "0"), hex: "00", ascii: "", length: 1, is_demo: true },
    at: n,
  });

  it("puts the newest first", () => {
    const list = addSessionRead(addSessionRead([], read(1)), read(2));
    expect(list.map((r) => r.at)).toEqual([2, 1]);
  });

  it("drops the oldest with the 51st read", () => {
    let list: SessionRead[] = [];
    for (let n = 1; n <= SESSION_READS_LIMIT; n++) list = addSessionRead(list, read(n));
    expect(list).toHaveLength(50);
    expect(list[49].at).toBe(1);
    list = addSessionRead(list, read(51));
    expect(list).toHaveLength(50);
    expect(list[0].at).toBe(51);
    expect(list[49].at).toBe(2);
  });
});
