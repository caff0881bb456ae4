import { afterEach, describe, expect, it, vi } from "vitest";
import { invokeRaw, settleReply, tokenFromFragment } from "./bridge";
import { callCommand } from "./commands";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("host replies", () => {
  it.each([
    ["#token=abc123", "abc123"],
    ["token=abc123", "abc123"],
    ["#view=x&token=t%2B1", "t+1"],
    ["#token=", null],
    ["", null],
    ["#other=1", null],
  ])("reads the token of %j", (hash, token) => {
    expect(tokenFromFragment(hash)).toBe(token);
  });

  it("settles by the presence of the member, never by its truth", () => {
    expect(settleReply({ ok: null })).toBeNull();
    expect(settleReply({ ok: [] })).toEqual([]);
    expect(settleReply({ ok: 0 })).toBe(0);
    expect(() => settleReply({ err: "Command x not found" })).toThrow();
    let thrown: unknown;
    try {
      settleReply({ err: { code: "timeout", message: "timeout" } });
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toEqual({ code: "timeout", message: "timeout" });
    expect(() => settleReply("garbage")).toThrow();
  });
});

describe("window bridge", () => {
  it("posts the call to the script-message handler and unwraps the reply", async () => {
    const postMessage = vi.fn(async (m: { name: string }) =>
      m.name === "adapter_status" ? { ok: null } : { err: { code: "not_connected", message: "not_connected" } },
    );
    vi.stubGlobal("webkit", { messageHandlers: { karvelo: { postMessage } } });
    await expect(invokeRaw("adapter_status")).resolves.toBeNull();
    expect(postMessage).toHaveBeenCalledWith({ name: "adapter_status", args: {} });
    await expect(callCommand("obd_read_dtcs")).rejects.toEqual({ code: "not_connected", message: "not_connected" });
  });

  it("turns a rejected message into internal_error with its text", async () => {
    const postMessage = vi.fn(async () => {
      throw new Error("invalid args `key` for command `settings_set`: missing");
    });
    vi.stubGlobal("webkit", { messageHandlers: { karvelo: { postMessage } } });
    await expect(callCommand("settings_set", {})).rejects.toEqual({
      code: "internal_error",
      message: "invalid args `key` for command `settings_set`: missing",
    });
  });
});

describe("browser host bridge", () => {
  const respond = (status: number, body: string) =>
    vi.fn(async (_url: string, _init: RequestInit) => new Response(body, { status }));

  it("posts name and arguments as JSON to /invoke", async () => {
    const fetch = respond(200, JSON.stringify({ ok: { language: "en" } }));
    vi.stubGlobal("fetch", fetch);
    await expect(invokeRaw("settings_get")).resolves.toEqual({ language: "en" });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("/invoke");
    expect(init.method).toBe("POST");
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
    expect((init.headers as Record<string, string>).Authorization).toMatch(/^Bearer /);
    expect(JSON.parse(init.body as string)).toEqual({ name: "settings_get", args: {} });
  });

  it.each([
    ["a command error", 200, JSON.stringify({ err: { code: "io_error", message: "Permission denied (os error 13)" } }), {
      code: "io_error",
      message: "Permission denied (os error 13)",
    }],
    ["the shell's plain text", 200, JSON.stringify({ err: "Command nope not found" }), {
      code: "internal_error",
      message: "Command nope not found",
    }],
    ["a refused token", 403, "forbidden", { code: "internal_error", message: "HTTP 403: forbidden" }],
  ])("rejects with %s", async (_name, status, body, expected) => {
    vi.stubGlobal("fetch", respond(status, body));
    await expect(callCommand("nope")).rejects.toEqual(expected);
  });

  it("turns a network failure into internal_error", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
    await expect(callCommand("settings_get")).rejects.toEqual({ code: "internal_error", message: "Failed to fetch" });
  });
});
