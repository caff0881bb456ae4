// Runs every journey of e2e/*.e2e.ts in file order against the browser host in KARVELO_URL.
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchBrowser, makeHost, newJourneyContext, type Journey } from "./harness";

async function main(): Promise<number> {
  const url = process.env.KARVELO_URL;
  if (!url) {
    console.error("e2e: KARVELO_URL is not set (run scripts/e2e.sh <karvelo binary>)");
    return 2;
  }
  const host = makeHost(url);
  const here = dirname(fileURLToPath(import.meta.url));
  const only = process.argv[2] ?? process.env.KARVELO_E2E_ONLY;
  const files = readdirSync(here)
    .filter((f) => f.endsWith(".e2e.ts"))
    .sort();
  const browser = await launchBrowser();
  let failed = 0;
  let passed = 0;
  try {
    for (const file of files) {
      const { journeys } = (await import(pathToFileURL(join(here, file)).href)) as { journeys: Journey[] };
      for (const journey of journeys) {
        const title = `${file.replace(/\.e2e\.ts$/, "")} › ${journey.name}`;
        if (only && !title.includes(only)) continue;
        // A journey whose commands the core lacks fails with their names instead of a stack.
        const missing: string[] = [];
        for (const name of journey.needs ?? []) if (!(await host.has(name))) missing.push(name);
        if (missing.length > 0) {
          failed++;
          console.log(`FAIL ${title} — the core has no ${missing.join(", ")}`);
          continue;
        }
        const ctx = await newJourneyContext(browser, host);
        const started = Date.now();
        try {
          await journey.run(ctx);
          passed++;
          console.log(`PASS ${title} (${Date.now() - started} ms)`);
        } catch (e) {
          failed++;
          console.log(`FAIL ${title}\n  ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`);
        } finally {
          await ctx.context.close();
        }
      }
    }
  } finally {
    await browser.close();
  }
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  return failed > 0 ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
