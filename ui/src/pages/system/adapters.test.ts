import { describe, expect, it } from "vitest";
import { canAddProfile, emptyProfileForm, profileSaveArgs } from "./adapters";

describe("the adapter profile form", () => {
  it.each([
    [{ name: "Bench", port: "/dev/ttyUSB0" }, true],
    [{ name: "  ", port: "/dev/ttyUSB0" }, false],
    [{ name: "Bench", port: "" }, false],
    [{ name: "", port: "" }, false],
  ])("%j can be added: %s", (fields, expected) => {
    expect(canAddProfile({ ...emptyProfileForm(), ...fields })).toBe(expected);
  });

  it("sends the name as typed, the serial kind and the baud as a number; a new form starts at 38400", () => {
    expect(profileSaveArgs({ name: " Bench ", port: "/dev/rfcomm0", baud: "115200" })).toEqual({
      name: " Bench ",
      kind: "elm327_serial",
      port: "/dev/rfcomm0",
      baud: 115200,
    });
    expect(emptyProfileForm().baud).toBe("38400");
  });
});
