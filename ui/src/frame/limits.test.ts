import { describe, expect, it } from "vitest";
import { changeLanguage, fixedT } from "../i18n";
import { CUSTOMER_NAME_BYTES, MILEAGE_MAX, mileageRefusal, nameRefusal, PROFILE_NAME_BYTES, utf8Bytes } from "./limits";

describe("nameRefusal", () => {
  it.each([
    ["ASCII at the limit", "a".repeat(PROFILE_NAME_BYTES), PROFILE_NAME_BYTES, null],
    ["ASCII one byte over", "a".repeat(PROFILE_NAME_BYTES + 1), PROFILE_NAME_BYTES, 121],
    // 61 letters ë are 122 bytes though only 61 characters.
    ["two-byte letters counted as bytes", "ë".repeat(61), PROFILE_NAME_BYTES, 122],
    ["a customer name of Cyrillic letters at the limit", "Ж".repeat(CUSTOMER_NAME_BYTES / 2), CUSTOMER_NAME_BYTES, null],
    ["an empty name", "", CUSTOMER_NAME_BYTES, null],
  ])("%s", (_name, text, max, bytes) => {
    const refusal = nameRefusal(text, max);
    if (bytes === null) expect(refusal).toBeNull();
    else expect(refusal).toEqual({ key: "refusals.name_too_long", params: { max, n: bytes } });
  });

  it("counts UTF-8 bytes, not characters", () => {
    expect(utf8Bytes("Çelë")).toBe(6);
    expect(utf8Bytes("😀")).toBe(4);
  });
});

describe("mileageRefusal", () => {
  it.each([
    ["", null],
    ["0", null],
    ["123456.4", null],
    [String(MILEAGE_MAX), null],
    [String(MILEAGE_MAX + 1), "refused"],
    ["1e30", "refused"],
    ["-5", null],
    ["abc", "refused"],
    ["Infinity", "refused"],
  ])("%j", (text, expected) => {
    const refusal = mileageRefusal(text);
    expect(refusal === null ? null : "refused").toBe(expected);
  });

  it("says in both languages what to type", () => {
    const refusal = mileageRefusal("1e30")!;
    expect(fixedT("en")(refusal.key, refusal.params)).toBe("Enter a whole number from 0 to 9999999.");
    expect(fixedT("sq")(refusal.key, refusal.params)).toBe("Shkruani një numër të plotë nga 0 deri në 9999999.");
    const long = nameRefusal("a".repeat(130), PROFILE_NAME_BYTES)!;
    expect(fixedT("en")(long.key, long.params)).toBe("The name is too long: at most 120 bytes, now 130. Shorten it.");
    changeLanguage("sq");
  });
});
