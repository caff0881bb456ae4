import { afterEach, describe, expect, it, vi } from "vitest";
import { openFileWithDialog, saveFileWithDialog, usePathPrompt } from "./files";

afterEach(() => vi.unstubAllGlobals());

function windowHost(answers: Record<string, unknown>) {
  const postMessage = vi.fn(async ({ name }: { name: string; args: Record<string, unknown> }) =>
    name in answers ? { ok: answers[name] } : { err: `Command ${name} not found` },
  );
  vi.stubGlobal("webkit", { messageHandlers: { karvelo: { postMessage } } });
  return postMessage;
}

describe("saveFileWithDialog in the window", () => {
  const kind = { ext: "csv", label: "CSV" };

  it("writes nothing when the dialog is cancelled", async () => {
    const post = windowHost({ dialog_save: null });
    await expect(saveFileWithDialog("report.csv", "a,b", kind)).resolves.toBeNull();
    expect(post.mock.calls.map(([m]) => m.name)).toEqual(["dialog_save"]);
    expect(post.mock.calls[0][0]).toEqual({
      name: "dialog_save",
      args: { defaultPath: "report.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
  });

  it("writes the contents to the chosen path and returns it", async () => {
    const post = windowHost({ dialog_save: "/home/t/report.pdf", export_write_file: null });
    await expect(saveFileWithDialog("report.pdf", "QUJD", { ext: "pdf", label: "PDF", base64: true })).resolves.toBe(
      "/home/t/report.pdf",
    );
    expect(post.mock.calls[1][0]).toEqual({
      name: "export_write_file",
      args: { path: "/home/t/report.pdf", contents: "QUJD", base64: true },
    });
  });

  it("passes a failed write on as a command error", async () => {
    windowHost({ dialog_save: "/root/x.csv" });
    await expect(saveFileWithDialog("x.csv", "", kind)).rejects.toEqual({
      code: "internal_error",
      message: "Command export_write_file not found",
    });
  });

  it("opens one file with one filter", async () => {
    const post = windowHost({ dialog_open: "/tmp/b.json" });
    await expect(openFileWithDialog(["json"], "KARVELO coding")).resolves.toBe("/tmp/b.json");
    expect(post.mock.calls[0][0].args.filters).toEqual([{ name: "KARVELO coding", extensions: ["json"] }]);
  });
});

describe("path prompt of the browser host", () => {
  it("asks for a path and writes to the answer", async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ ok: null })));
    vi.stubGlobal("fetch", fetch);
    const saving = saveFileWithDialog("data.json", "{}", { ext: "json", label: "JSON" });
    await Promise.resolve();
    const request = usePathPrompt.getState().request;
    expect(request).toMatchObject({ mode: "save", defaultName: "data.json", filter: { name: "JSON", extensions: ["json"] } });
    usePathPrompt.getState().answer("/tmp/data.json");
    await expect(saving).resolves.toBe("/tmp/data.json");
    expect(JSON.parse((fetch.mock.calls[0] as unknown as [string, RequestInit])[1].body as string)).toEqual({
      name: "export_write_file",
      args: { path: "/tmp/data.json", contents: "{}", base64: false },
    });
  });

  it("cancels an open question when a new one is asked", async () => {
    const first = openFileWithDialog(["db"], "Backup");
    const second = openFileWithDialog(["json"], "JSON");
    await expect(first).resolves.toBeNull();
    usePathPrompt.getState().answer(null);
    await expect(second).resolves.toBeNull();
    expect(usePathPrompt.getState().request).toBeNull();
  });
});
