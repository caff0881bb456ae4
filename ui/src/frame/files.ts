// Saving and opening files. The desktop window offers the native dialogs through the bridge; the
// browser host has none, so there the page asks for an absolute path in a small dialog of its own.
import { create } from "zustand";
import { hasWindowBridge } from "./bridge";
import { core } from "./commands";

export interface FileKind {
  ext: string;
  label: string;
  base64?: boolean;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface PathRequest {
  mode: "save" | "open";
  defaultName: string;
  filter: DialogFilter;
  resolve: (path: string | null) => void;
}

interface PathPromptState {
  request: PathRequest | null;
  ask(request: Omit<PathRequest, "resolve">): Promise<string | null>;
  answer(path: string | null): void;
}

/** The pending path question of the browser host, answered by the PathPrompt dialog. */
export const usePathPrompt = create<PathPromptState>()((set, get) => ({
  request: null,
  ask(request) {
    // A question still open is cancelled: only one dialog is shown at a time.
    get().request?.resolve(null);
    return new Promise((resolve) => set({ request: { ...request, resolve } }));
  },
  answer(path) {
    const request = get().request;
    set({ request: null });
    request?.resolve(path);
  },
}));

/** An absolute path as the host accepts it: starting with "/", without NUL characters. */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith("/") && !path.includes("\0");
}

function dialogResult(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** Asks where to save a file the host writes itself (a backup, an export); null when cancelled. */
export async function chooseSavePath(defaultName: string, filter: DialogFilter): Promise<string | null> {
  if (hasWindowBridge()) {
    return dialogResult(await core.dialog_save({ defaultPath: defaultName, filters: [filter] }));
  }
  return usePathPrompt.getState().ask({ mode: "save", defaultName, filter });
}

async function askOpenPath(filter: DialogFilter): Promise<string | null> {
  if (hasWindowBridge()) {
    return dialogResult(await core.dialog_open({ filters: [filter] }));
  }
  return usePathPrompt.getState().ask({ mode: "open", defaultName: "", filter });
}

/**
 * Asks where to save, then writes the contents through export_write_file. Returns the chosen
 * path, or null when the user cancelled (nothing is written then). A write failure is thrown as
 * a command error.
 */
export async function saveFileWithDialog(defaultName: string, contents: string, kind: FileKind): Promise<string | null> {
  const path = await chooseSavePath(defaultName, { name: kind.label, extensions: [kind.ext] });
  if (path === null) return null;
  await core.export_write_file({ path, contents, base64: kind.base64 ?? false });
  return path;
}

/** Asks for one file to open; the chosen path, or null when the user cancelled. */
export async function openFileWithDialog(extensions: string[], filterName: string): Promise<string | null> {
  return askOpenPath({ name: filterName, extensions });
}
