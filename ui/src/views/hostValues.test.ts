import { describe, expect, it } from "vitest";
import { fixedT } from "../i18n";
import { hostValueOrNull, hostValueText } from "./hostValues";

describe("host values shown in the interface language", () => {
  const DEMO_PROTOCOL = "ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 simulated";
  const DEMO_SOURCE = "Synthetic KARVELO demo definition (simulator only)";

  it.each([
    ["the DEMO firmware", "simulated", "en", "simulated"],
    ["the DEMO firmware", "simulated", "sq", "i simuluar"],
    ["the DEMO protocol", DEMO_PROTOCOL, "en", DEMO_PROTOCOL],
    ["the DEMO protocol", DEMO_PROTOCOL, "sq", "ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 i simuluar"],
    ["the DEMO procedures' source", DEMO_SOURCE, "en", DEMO_SOURCE],
    ["the DEMO procedures' source", DEMO_SOURCE, "sq", "Përkufizim sintetik demonstrues i KARVELO (vetëm për simulatorin)"],
    // A real adapter's words are its own and stay as they are.
    ["a real protocol", "ISO 15765-4 (CAN 11/500)", "sq", "ISO 15765-4 (CAN 11/500)"],
    ["a real firmware", "ELM327 v1.5", "sq", "ELM327 v1.5"],
    ["a value only containing the mark", "simulated \u2014 simulated later", "sq", "simulated \u2014 simulated later"],
    ["a protocol marked with a plain hyphen", "CAN - simulated", "sq", "CAN - simulated"],
    ["a name of an object member", "constructor", "sq", "constructor"],
    ["an empty value", "", "sq", ""],
  ] as const)("%s (%j) in %s", (_what, value, lang, shown) => {
    expect(hostValueText(value, fixedT(lang))).toBe(shown);
  });

  it("leaves an absent value absent", () => {
    expect(hostValueOrNull(null, fixedT("sq"))).toBeNull();
    expect(hostValueOrNull(undefined, fixedT("sq"))).toBeNull();
    expect(hostValueOrNull("simulated", fixedT("sq"))).toBe("i simuluar");
  });
});
