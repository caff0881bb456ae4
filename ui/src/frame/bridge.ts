// The two ways a page reaches the native core: the desktop window's script-message handler and
// the browser host's POST /invoke with the per-launch token.

export type InvokeArgs = Record<string, unknown>;

export interface InvokeOptions {
  /** Aborts a browser-host request; the window bridge cannot be aborted. */
  signal?: AbortSignal;
}

/** What both hosts answer: exactly one of `ok` and `err`. */
type Reply = { ok: unknown } | { err: unknown };

interface WebkitHandler {
  postMessage(message: { name: string; args: InvokeArgs }): Promise<unknown>;
}

const TOKEN_KEY = "karvelo.token";

function windowHandler(): WebkitHandler | undefined {
  const w = globalThis as unknown as {
    webkit?: { messageHandlers?: { karvelo?: WebkitHandler } };
  };
  return w.webkit?.messageHandlers?.karvelo;
}

/** True inside the desktop window, where the native file dialogs are available. */
export function hasWindowBridge(): boolean {
  return windowHandler() !== undefined;
}

/**
 * Reads the token of the browser host from a URL fragment such as "#token=abc&x=1".
 * Returns null when the fragment carries none.
 */
export function tokenFromFragment(hash: string): string | null {
  const text = hash.startsWith("#") ? hash.slice(1) : hash;
  const params = new URLSearchParams(text);
  const token = params.get("token");
  return token ? token : null;
}

let token: string | null = null;

/**
 * Takes the browser host's token out of the address bar at start-up and keeps it for the tab's
 * life (sessionStorage, so a reload still works once the fragment is gone).
 */
export function initBridge(): void {
  if (typeof window === "undefined") return;
  const fromUrl = tokenFromFragment(window.location.hash);
  if (fromUrl) {
    token = fromUrl;
    try {
      window.sessionStorage.setItem(TOKEN_KEY, fromUrl);
    } catch {
      // Storage can be disabled; the token then lives in memory only.
    }
    const clean = window.location.pathname + window.location.search;
    window.history.replaceState(window.history.state, "", clean);
  } else {
    try {
      token = window.sessionStorage.getItem(TOKEN_KEY);
    } catch {
      token = null;
    }
  }
}

/** Turns a host reply into the command's result, or rejects with the host's error value. */
export function settleReply(reply: unknown): unknown {
  if (reply !== null && typeof reply === "object") {
    if ("ok" in reply) return (reply as { ok: unknown }).ok;
    if ("err" in reply) throw (reply as { err: unknown }).err;
  }
  throw `malformed reply from the host: ${safeText(reply)}`;
}

function safeText(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

async function invokeWindow(handler: WebkitHandler, name: string, args: InvokeArgs): Promise<unknown> {
  const reply = await handler.postMessage({ name, args });
  return settleReply(reply);
}

async function invokeHttp(name: string, args: InvokeArgs, options: InvokeOptions): Promise<unknown> {
  const response = await fetch("/invoke", {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token ?? ""}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({ name, args }),
    signal: options.signal,
  });
  const text = await response.text();
  let reply: Reply | undefined;
  try {
    reply = JSON.parse(text) as Reply;
  } catch {
    reply = undefined;
  }
  if (!response.ok && (reply === undefined || !("err" in reply))) {
    throw `HTTP ${response.status}: ${text}`;
  }
  return settleReply(reply ?? text);
}

/**
 * Hands one call to the host's bridge. Resolves with the command's JSON result and rejects with
 * the host's rejection value unchanged (a command error object or the shell's plain text).
 */
export function invokeRaw<T = unknown>(name: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  const handler = windowHandler();
  const call = handler ? invokeWindow(handler, name, args) : invokeHttp(name, args, options);
  return call as Promise<T>;
}
