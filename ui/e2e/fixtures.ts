// The journeys' fixtures: every worker starts its own `karvelo --serve` on a fresh data folder
// (KARVELO_BINARY names the binary; scripts/e2e.sh sets it) and stops it when the worker ends.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test as base, expect, type Page } from "@playwright/test";

export { expect };

export interface Host {
  /** The page URL with the token fragment, as the host printed it. */
  url: string;
  origin: string;
  token: string;
  /** The host's data folder (XDG_DATA_HOME); the database lives below it. */
  dataHome: string;
  /** Calls a command directly, as the page would; gives the host's {ok}/{err} reply. */
  invoke(name: string, args?: Record<string, unknown>): Promise<{ ok?: unknown; err?: unknown }>;
  /**
   * Why the host ended on its own (its exit code or signal and its last output lines), or null
   * while it runs or once the worker has stopped it.
   */
  ended(): string | null;
}

export interface PolicyViolation {
  directive: string;
  blocked: string;
}

interface StartedHost {
  host: Host;
  stop(): Promise<void>;
}

function startHost(binary: string): Promise<StartedHost> {
  const dataHome = mkdtempSync(join(tmpdir(), "karvelo-e2e-"));
  const child: ChildProcess = spawn(binary, ["--serve", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ["ignore", "pipe", "pipe"],
  });
  // The host's own output is kept for a failure message and otherwise dropped, so a full pipe
  // never blocks it.
  const output: string[] = [];
  const keep = (line: string) => {
    output.push(line);
    if (output.length > OUTPUT_LINES) output.shift();
  };
  createInterface({ input: child.stderr! }).on("line", keep);
  let stopping = false;
  let ended: string | null = null;
  const exited = new Promise<void>((resolve) =>
    child.once("exit", (code, signal) => {
      if (!stopping) ended = endedMessage(child.pid, code, signal, output);
      resolve();
    }),
  );
  const stop = async () => {
    stopping = true;
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await exited;
    rmSync(dataHome, { recursive: true, force: true });
  };

  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    let seen = false;
    const fail = (why: string) => {
      void stop();
      reject(new Error(`karvelo --serve: ${why}\n${output.join("\n")}`));
    };
    const timer = setTimeout(() => fail("printed no URL within 30 s"), 30_000);
    child.once("error", (e) => fail(e.message));
    child.once("exit", (code, signal) => {
      if (!seen) fail(`ended before printing its URL (${code ?? signal})`);
    });
    lines.on("line", (line) => {
      if (seen) return keep(line);
      seen = true;
      clearTimeout(timer);
      if (!/^http:\/\/127\.0\.0\.1:\d+\//.test(line)) return fail(`unexpected first line: ${line}`);
      resolve({ host: makeHost(line, dataHome, () => ended), stop });
    });
  });
}

/** How many of the host's last output lines a failure message carries. */
const OUTPUT_LINES = 50;

function endedMessage(pid: number | undefined, code: number | null, signal: NodeJS.Signals | null, output: readonly string[]): string {
  const how = signal !== null ? `was killed by ${signal}` : `exited with code ${code}`;
  const last = output.length > 0 ? `its last output lines:\n${output.join("\n")}` : "it printed nothing more";
  return `the journeys' karvelo --serve (pid ${pid}) ${how} while its worker still used it; ${last}`;
}

function makeHost(url: string, dataHome: string, ended: () => string | null): Host {
  const parsed = new URL(url);
  const token = new URLSearchParams(parsed.hash.slice(1)).get("token") ?? "";
  const origin = parsed.origin;
  const invoke = async (name: string, args: Record<string, unknown> = {}) => {
    let response: Response;
    try {
      response = await fetch(`${origin}/invoke`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ name, args }),
      });
    } catch (e) {
      const why = ended();
      throw why === null ? e : new Error(`${name}: ${String(e)}; ${why}`);
    }
    return (await response.json()) as { ok?: unknown; err?: unknown };
  };
  return { url, origin, token, dataHome, invoke, ended };
}

export const test = base.extend<{ violations: PolicyViolation[]; hostAlive: void }, { host: Host }>({
  host: [
    // Playwright reads a fixture's needs from this pattern; an empty one says it needs none.
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const binary = process.env.KARVELO_BINARY;
      if (!binary) throw new Error("KARVELO_BINARY is not set (run scripts/e2e.sh <karvelo binary>)");
      const started = await startHost(binary);
      try {
        await use(started.host);
      } finally {
        await started.stop();
      }
      // A host that ended on its own is told once more at the worker's end, also when no journey noticed.
      const why = started.host.ended();
      if (why !== null) throw new Error(why);
    },
    { scope: "worker" },
  ],
  // A host that ends under a journey fails it with the reason, not only with what the page then
  // shows ("Failed to fetch"); the journeys after it on the same worker say so too.
  hostAlive: [
    async ({ host }, use) => {
      const before = host.ended();
      if (before !== null) throw new Error(`before this journey: ${before}`);
      await use();
      const why = host.ended();
      if (why !== null) throw new Error(why);
    },
    { auto: true },
  ],
  // Content-policy violations seen by the page, collected from before any page script runs.
  violations: [
    async ({ context }, use) => {
      const violations: PolicyViolation[] = [];
      await context.exposeBinding("__karveloViolation", (_source, directive: string, blocked: string) => {
        violations.push({ directive, blocked });
      });
      await context.addInitScript(() => {
        document.addEventListener("securitypolicyviolation", (e) => {
          (window as unknown as { __karveloViolation: (d: string, b: string) => void }).__karveloViolation(
            e.effectiveDirective,
            e.blockedURI,
          );
        });
      });
      await use(violations);
    },
    { auto: true },
  ],
});

/** Calls a command and fails the journey with the host's error when it is refused. */
export async function invokeOk<T = unknown>(host: Host, name: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await host.invoke(name, args);
  if (reply.err !== undefined) throw new Error(`${name}: ${JSON.stringify(reply.err)}`);
  return reply.ok as T;
}

/** Waits for the start-up to end: the shell's header or the start-up failed view. */
export async function waitForStartUp(page: Page): Promise<"shell" | "failed"> {
  const shell = page.locator("header.app-header");
  const failed = page.getByTestId("startup-failed");
  await shell.or(failed).first().waitFor({ state: "visible", timeout: 30_000 });
  return (await shell.isVisible()) ? "shell" : "failed";
}

/**
 * Opens the interface in the given language ("sq" is the default) and waits for the shell. The
 * language is stored on the host first, so the page starts in it.
 */
export async function openApp(page: Page, host: Host, lang: "sq" | "en" = "sq"): Promise<void> {
  await invokeOk(host, "settings_set", { key: "language", value: lang });
  await page.goto(host.url);
  expect(await waitForStartUp(page)).toBe("shell");
  await expect(page.locator("html")).toHaveAttribute("lang", lang);
}

/** Connects the DEMO adapter through the command, as the connection page does. */
export async function connectDemo(host: Host): Promise<{ session_id: number }> {
  return invokeOk(host, "adapter_connect", { kind: "demo", port: "", baud: 38400, vehicleId: null, timeoutMs: 2000 });
}

/** Opens a page through the sidebar by its label in the interface language. */
export async function openPage(page: Page, label: string): Promise<void> {
  await page.getByRole("navigation").getByRole("button", { name: label, exact: true }).click();
  await expect(page.locator(".page-title").first()).toBeVisible();
}

/** Opens every page of the navigation in turn and, once its first fetches have answered, checks it. */
export async function forEveryPage(page: Page, check: (label: string) => Promise<void>): Promise<void> {
  const nav = page.getByRole("navigation").locator("button.nav-item");
  const count = await nav.count();
  expect(count).toBeGreaterThan(0);
  for (let i = 0; i < count; i++) {
    const item = nav.nth(i);
    const label = (await item.innerText()).trim();
    await item.click();
    await expect(item).toHaveAttribute("aria-current", "page");
    const main = page.locator("main.page-content");
    await expect(main.locator(".page-title").first(), `page ${label}`).toBeVisible();
    // Let the page's first fetches answer before it is looked at.
    await expect(main.locator(".btn[aria-busy=true]")).toHaveCount(0);
    await check(label);
  }
}

/** Answers the browser host's path question (its stand-in for the file dialogs). */
export async function answerPathPrompt(page: Page, path: string): Promise<void> {
  const input = page.getByTestId("path-prompt-input");
  await input.fill(path);
  await input.press("Enter");
  await expect(input).toHaveCount(0);
}

/**
 * Waits for the page's own word that an operation has ended, its entry in the event log, and
 * closes the log again. A file the page writes or a row it stores is read only after this: the
 * path dialog closing or a button's spinner going says nothing about the write behind them.
 * `count` is how many such entries the log holds once this one is in.
 */
export async function expectEvent(page: Page, text: string | RegExp, count = 1): Promise<void> {
  const bell = page.locator("header.app-header button.bell");
  await bell.click();
  await expect(page.locator(".event-panel .event-text").filter({ hasText: text })).toHaveCount(count);
  await bell.click();
  await expect(page.locator(".event-panel")).toHaveCount(0);
}

/** Every journey of the file (or describe block) that calls this runs on a DEMO connection. */
export function onDemoConnection(): void {
  test.beforeEach(async ({ host }) => {
    await connectDemo(host);
  });
  test.afterEach(async ({ host }) => {
    await invokeOk(host, "adapter_disconnect");
  });
}

export interface HeldReplies {
  /** How many calls of the command the page has made so far. */
  calls(): number;
  /** Lets every held reply through, and every later one at once. */
  release(): void;
}

/**
 * Makes one command slow on cue: the host runs each call as usual, but its reply reaches the
 * page only once the journey releases it. A stand-in for a slow adapter that waits on the
 * journey's own step instead of a clock.
 */
export async function holdReplies(page: Page, name: string): Promise<HeldReplies> {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  let calls = 0;
  await page.route("**/invoke", async (route) => {
    const call = route.request().postDataJSON() as { name: string };
    if (call.name !== name) return route.fallback();
    calls++;
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
  });
  return { calls: () => calls, release };
}
