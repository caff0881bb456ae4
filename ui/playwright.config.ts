// Browser journeys: Debian's Chromium (never a downloaded browser) against `karvelo --serve`.
// Each worker starts its own host on a fresh data folder (e2e/fixtures.ts), so files run in
// parallel; the journeys of one file run in order and share that worker's host.
import { defineConfig } from "@playwright/test";

const workers = Number(process.env.KARVELO_E2E_WORKERS ?? "") || 3;
// Every journey waits for final states, so a slower machine needs only more time, never other
// waits: KARVELO_E2E_TIME_SCALE=3 gives each journey and each expectation three times as long.
const scale = Number(process.env.KARVELO_E2E_TIME_SCALE ?? "") || 1;

export default defineConfig({
  testDir: "e2e",
  testMatch: "*.e2e.ts",
  outputDir: "test-results",
  workers,
  fullyParallel: false,
  forbidOnly: true,
  retries: 0,
  timeout: 90_000 * scale,
  expect: { timeout: 10_000 * scale },
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    viewport: { width: 1360, height: 860 },
    launchOptions: {
      executablePath: process.env.KARVELO_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
    trace: "retain-on-failure",
    screenshot: "only-on-failure",
    acceptDownloads: false,
  },
});
