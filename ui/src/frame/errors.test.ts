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

describe("errorText of the host's own words", () => {
  const mileage = "invalid args `vehicle` for command `vehicle_save`: invalid type: floating point `1e+30`, expected i64";
  it.each([
    ["a float where a whole number goes", "internal_error", mileage, "A number was not accepted:", "Një numër nuk u pranua:"],
    [
      "a negative count",
      "internal_error",
      "invalid args `limit` for command `sessions_list`: invalid value: integer `-1`, expected u32",
      "A number was not accepted:",
      "Një numër nuk u pranua:",
    ],
    [
      "a number where text goes",
      "internal_error",
      "invalid args `path` for command `import_read_file`: invalid type: integer `5`, expected a string",
      "A value was not accepted:",
      "Një vlerë nuk u pranua:",
    ],
    [
      "a missing argument",
      "internal_error",
      "invalid args `id` for command `session_detail`: command session_detail missing required key id",
      "A value was not accepted:",
      "Një vlerë nuk u pranua:",
    ],
    ["a file that is not UTF-8", "io_error", "stream did not contain valid UTF-8", "The file is not UTF-8 text", "Skedari nuk është tekst UTF-8"],
    ["a missing file", "io_error", "No such file or directory (os error 2)", "There is no such file or folder", "Nuk ekziston një skedar"],
    ["a refused file", "io_error", "Permission denied (os error 13)", "Access was refused", "Qasja u refuzua"],
    ["a folder", "io_error", "Is a directory (os error 21)", "The path names a folder", "Shtegu tregon një dosje"],
    ["a full disk", "io_error", "No space left on device (os error 28)", "The disk is full", "Disku është plot"],
    ["a pipe", "io_error", "not a regular file", "This is not an ordinary file", "Ky nuk është një skedar i zakonshëm"],
    ["another file error", "io_error", "Input/output error (os error 5)", "File read/write error.", "Gabim në leximin/shkrimin e skedarit."],
  ])("says what to change for %s, in both languages", (_name, code, message, en, sq) => {
    changeLanguage("en");
    const english = errorText({ code, message });
    changeLanguage("sq");
    const albanian = errorText({ code, message });
    expect(english.startsWith(en)).toBe(true);
    expect(albanian.startsWith(sq)).toBe(true);
    for (const text of [english, albanian]) expect(text).not.toMatch(/invalid type|expected|os error|UTF-8 text:.*stream|No such file/);
  });

  it("keeps the plain internal error for an internal failure that is no refusal", () => {
    changeLanguage("en");
    expect(errorText({ code: "internal_error", message: "job panicked" })).toBe("Internal error.");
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
    // A browser refusal has a numeric code and a message, yet is no host error.
    [
      "a browser DOMException",
      new DOMException("Failed to execute 'readText' on 'Clipboard': Read permission denied.", "NotAllowedError"),
      "Failed to execute 'readText' on 'Clipboard': Read permission denied.",
    ],
    ["an exception carrying a text code", Object.assign(new Error("connect refused"), { code: "ECONNREFUSED" }), "connect refused"],
    ["an object whose code is a number", { code: 0, message: "m" }, '{"code":0,"message":"m"}'],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a number", 42, "42"],
  ])("makes internal_error of %s", (_name, value, message) => {
    expect(toCommandError(value)).toEqual({ code: "internal_error", message });
  });
});
