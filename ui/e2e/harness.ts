// A small runner for the browser journeys: one Chromium (Debian's, never a downloaded one), one
// fresh browser context per journey, against the browser host whose URL is in KARVELO_URL.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

export interface Host {
  /** The page URL with the token fragment, as the host printed it. */
  url: string;
  origin: string;
  token: string;
  /** Calls a command directly, as the page would; gives the host's {ok}/{err} reply. */
  invoke(name: string, args?: Record<string, unknown>): Promise<{ ok?: unknown; err?: unknown }>;
  /** Whether the core knows the command (the shell answers "Command X not found" otherwise). */
  has(name: string): Promise<boolean>;
}

export interface JourneyContext {
  host: Host;
  context: BrowserContext;
  page: Page;
  /** Content-policy violations seen by the page so far. */
  violations: { directive: string; blocked: string }[];
}

export interface Journey {
  name: string;
  /** Commands the journey needs from the core; a missing one fails the journey by name. */
  needs?: string[];
  run(ctx: JourneyContext): Promise<void>;
}

export function makeHost(url: string): Host {
  const parsed = new URL(url);
  const token = new URLSearchParams(parsed.hash.slice(1)).get("token") ?? "";
  const origin = parsed.origin;
  const invoke = async (name: string, args: Record<string, unknown> = {}) => {
    const response = await fetch(`${origin}/invoke`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ name, args }),
    });
    return (await response.json()) as { ok?: unknown; err?: unknown };
  };
  const has = async (name: string) => {
    const reply = await invoke(name, {});
    return !(typeof reply.err === "string" && reply.err === `Command ${name} not found`);
  };
  return { url, origin, token, invoke, has };
}

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchBrowser(): Promise<Browser> {
  // headless adds --headless; Playwright gives every launch a fresh temporary --user-data-dir.
  return chromium.launch({
    executablePath: process.env.KARVELO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

export async function newJourneyContext(browser: Browser, host: Host): Promise<JourneyContext> {
  const context = await browser.newContext({ viewport: { width: 1360, height: 860 } });
  const violations: JourneyContext["violations"] = [];
  await context.exposeBinding("__karveloViolation", (_source, directive: string, blocked: string) => {
    violations.push({ directive, blocked });
  });
  // tsx keeps function names with a helper that functions sent to the page refer to.
  await context.addInitScript("window.__name = (fn) => fn;");
  // Registered before any page script runs, so violations during start-up are seen as well.
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      (window as unknown as { __karveloViolation: (d: string, b: string) => void }).__karveloViolation(
        e.effectiveDirective,
        e.blockedURI,
      );
    });
  });
  const page = await context.newPage();
  return { host, context, page, violations };
}

export function assert(condition: unknown, message: string): asserts condition {
  if (!condition) throw new Error(message);
}

export function assertEqual<T>(actual: T, expected: T, what: string): void {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

/** Waits for the start-up to end: the shell's header or the start-up failed view. */
export async function waitForStartUp(page: Page): Promise<"shell" | "failed"> {
  const shell = page.locator("header.app-header");
  const failed = page.getByTestId("startup-failed");
  await shell.or(failed).first().waitFor({ state: "visible", timeout: 15000 });
  return (await shell.isVisible()) ? "shell" : "failed";
}
