import { afterEach, describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n";
import { toCommandError } from "./commandError";
import { errorText } from "./errorText";

afterEach(() => changeLanguage("sq"));

describe("errorText", () => {
  it.each([
    ["a code with its own text", { code: "not_connected", message: "not_connected" }, "No interface connected."],
    [
      "a dotted code read as a nested key",
      { code: "not_supported.uds_requires_can11", message: "not supported: uds_requires_can11" },
      "UDS needs a CAN 11-bit connection.",
    ],
    [
      "a dotted code whose detail has no text",
      { code: "not_supported.kwp_only", message: "not supported: kwp_only" },
      "Error: not supported: kwp_only",
    ],
    ["a plain code that names a group", { code: "adapter", message: "adapter error: BUS INIT" }, "Error: adapter error: BUS INIT"],
    ["the group not_supported", { code: "not_supported", message: "not supported: a b" }, "Error: not supported: a b"],
    ["an nrc code with its own text", { code: "nrc_31", message: "negative response 0x22: 0x31" }, "Request out of range (NRC 0x31)"],
    [
      "an nrc code without a text",
      { code: "nrc_f0", message: "negative response 0x22: 0xF0" },
      "The ECU returned negative response 0xF0",
    ],
    ["diag_error, which has no text", { code: "diag_error", message: "odd failure" }, "Error: odd failure"],
    ["an unknown code", { code: "whatever", message: "something broke" }, "Error: something broke"],
    ["an empty code", { code: "", message: "no code" }, "Error: no code"],
    ["a code ending in a dot", { code: "adapter.", message: "m" }, "Error: m"],
    ["members that are not texts", { code: 7, message: null } as unknown as { code: string; message: string }, "Error: null"],
  ])("%s", (_name, error, expected) => {
    changeLanguage("en");
    expect(errorText(error)).toBe(expected);
  });

  it("is empty without an error", () => {
    expect(errorText(null)).toBe("");
    expect(errorText(undefined)).toBe("");
  });

  it("follows the interface language and keeps markup in messages as plain text", () => {
    const error = { code: "unknown_thing", message: "<b>x</b> & \"y\"" };
    expect(errorText(error)).toBe('Gabim: <b>x</b> & "y"');
    changeLanguage("en");
    expect(errorText(error)).toBe('Error: <b>x</b> & "y"');
    expect(errorText({ code: "internal_error", message: "Command foo not found" })).toBe("Internal error.");
  });
});

describe("toCommandError", () => {
  it("passes a host error object through unchanged", () => {
    const hostError = { code: "timeout", message: "timeout" };
    expect(toCommandError(hostError)).toBe(hostError);
  });

  it.each([
    ["the shell's plain refusal", "Command foo_bar not found", "Command foo_bar not found"],
    ["an exception", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["an object without a message", { code: "x" }, '{"code":"x"}'],
    ["an object with only a message", { message: "m" }, '{"message":"m"}'],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a number", 42, "42"],
  ])("makes internal_error of %s", (_name, value, message) => {
    expect(toCommandError(value)).toEqual({ code: "internal_error", message });
  });
});
