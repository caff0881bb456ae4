import { describe, expect, it } from "vitest";
import { changeLanguage, fixedT } from "../i18n";
import { CUSTOMER_NAME_BYTES, MILEAGE_MAX, mileageRefusal, nameRefusal, PROFILE_NAME_BYTES, utf8Bytes } from "./limits";

describe("nameRefusal", () => {
  // How many letters to take off the end, counted as a technician counts them; `wide` when the
  // text holds letters that take more than one byte, so the refusal says they count double.
  it.each([
    ["Latin at the limit", "a".repeat(PROFILE_NAME_BYTES), PROFILE_NAME_BYTES, null],
    ["Latin one letter over", "a".repeat(PROFILE_NAME_BYTES + 1), PROFILE_NAME_BYTES, { count: 1, wide: false }],
    ["Latin far over", "Golf7_Highline_".repeat(13), PROFILE_NAME_BYTES, { count: 75, wide: false }],
    // 106 Greek letters are 212 bytes: six of them must go, not the twelve bytes over.
    ["a Greek customer name", "Γ".repeat(106), CUSTOMER_NAME_BYTES, { count: 6, wide: true }],
    ["a Greek name with blanks, two bytes over", `${"Αλεξάνδρα ".repeat(10)}Παπαδοπού`.slice(0, 106), CUSTOMER_NAME_BYTES, { count: 1, wide: true }],
    ["Albanian ë and ç, two bytes each", "ëç".repeat(31), PROFILE_NAME_BYTES, { count: 2, wide: true }],
    ["Albanian letters early, Latin ones at the end", "Çelë" + "a".repeat(PROFILE_NAME_BYTES - 4), PROFILE_NAME_BYTES, { count: 2, wide: true }],
    ["an emoji at the end takes four bytes off", "a".repeat(PROFILE_NAME_BYTES - 1) + "😀", PROFILE_NAME_BYTES, { count: 1, wide: true }],
    ["a customer name of Cyrillic letters at the limit", "Ж".repeat(CUSTOMER_NAME_BYTES / 2), CUSTOMER_NAME_BYTES, null],
    ["an empty name", "", CUSTOMER_NAME_BYTES, null],
  ])("%s", (_name, text, max, expected) => {
    const refusal = nameRefusal(text, max);
    if (expected === null) return expect(refusal).toBeNull();
    expect(refusal).toEqual({
      key: expected.wide ? "refusals.name_too_long_wide" : "refusals.name_too_long",
      params: { count: expected.count, max },
    });
    // Shortened by that many letters at its end, the text fits; by one fewer, it does not.
    const letters = Array.from(text);
    expect(utf8Bytes(letters.slice(0, letters.length - expected.count).join(""))).toBeLessThanOrEqual(max);
    expect(utf8Bytes(letters.slice(0, letters.length - expected.count + 1).join(""))).toBeGreaterThan(max);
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
    expect(fixedT("en")(long.key, long.params)).toBe("The name is too long: shorten it by 10 letters (at most 120 letters).");
    expect(fixedT("sq")(long.key, long.params)).toBe("Emri është shumë i gjatë: shkurtojeni me 10 shkronja (të shumtën 120 shkronja).");
    const greek = nameRefusal("Γ".repeat(101), CUSTOMER_NAME_BYTES)!;
    expect(fixedT("en")(greek.key, greek.params)).toBe(
      "The name is too long: shorten it by 1 letter. It holds 200 Latin letters; ë, ç, Greek and Cyrillic letters count double, an emoji fourfold.",
    );
    expect(fixedT("sq")(greek.key, greek.params)).toBe(
      "Emri është shumë i gjatë: shkurtojeni me 1 shkronjë. Ai mban 200 shkronja latine; ë, ç, shkronjat greke dhe cirilike numërohen dyfish, një emoji katërfish.",
    );
    changeLanguage("sq");
  });
});
