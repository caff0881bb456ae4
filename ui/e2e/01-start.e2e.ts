// First start: the start page, the splash, then the shell in Albanian.
import { expect, test, waitForStartUp } from "./fixtures";

test("the start page is the one document of the build, served under the content policy", async ({ host }) => {
  const response = await fetch(`${host.origin}/`);
  expect(response.status).toBe(200);
  const policy = response.headers.get("content-security-policy") ?? "";
  for (const part of ["default-src 'self'", "img-src 'self' data: blob:", "style-src 'self' 'unsafe-inline'", "font-src 'self' data:"]) {
    expect(policy, `content policy lacks ${part}`).toContain(part);
  }
  const html = await response.text();
  expect(html).toMatch(/<html lang="sq">/);
  expect(html).toMatch(/<meta charset="UTF-8"/i);
  expect(html).toMatch(/<link rel="icon" type="image\/svg\+xml" href="\/logo.svg"/);
  expect(html).toMatch(/<title>KARVELO<\/title>/);
  expect(html.match(/<script type="module"[^>]* src="\/assets\/[^"]+\.js"/g)?.length, "module scripts").toBe(1);
  expect(html.match(/<script/g)?.length, "scripts of any kind").toBe(1);
  expect(html.match(/<link rel="stylesheet"[^>]* href="\/assets\/[^"]+\.css"/g)?.length, "style sheets").toBe(1);
  expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  const logo = await fetch(`${host.origin}/logo.svg`);
  expect(logo.status).toBe(200);
});

test("first start shows the splash, then the shell in Albanian", async ({ page, host, violations }) => {
  // Hold the first command until the splash has been seen, so its check does not race the host.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route("**/invoke", async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(host.url);
  const splash = page.getByTestId("splash");
  await expect(splash).toBeVisible();
  await expect(splash.locator(".splash-wordmark")).toHaveText("KARVELO");
  await expect(splash.locator(".splash-tagline")).toHaveText("Diagnostikim automjetesh për servisin");
  expect(
    await splash.locator("img.splash-logo").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0),
    "logo shown",
  ).toBe(true);
  release();
  await page.unroute("**/invoke");

  expect(await waitForStartUp(page)).toBe("shell");
  await expect(page.locator("html")).toHaveAttribute("lang", "sq");
  await expect(splash).toHaveCount(0);
  // The token left the address bar but stays with the tab.
  expect(new URL(page.url()).hash).toBe("");
  expect(await page.evaluate(() => sessionStorage.getItem("karvelo.token"))).toBe(host.token);

  await expect(page.getByTestId("header-connection")).toHaveText("I shkëputur");
  await expect(page.getByTestId("header-vehicle")).toHaveText("Asnjë automjet i zgjedhur");
  await expect(page.getByRole("button", { name: "Shqip" })).toHaveAttribute("aria-pressed", "true");
  await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  expect(violations).toEqual([]);

  // A reload runs the start-up again with the kept token.
  await page.reload();
  expect(await waitForStartUp(page)).toBe("shell");
});
