// First start: the start page, the splash, then the shell in Albanian (or, while the core lacks
// the start-up commands, the start-up failed view with the shell's refusal as detail).
import { assert, assertEqual, waitForStartUp, type Journey } from "./harness";

export const journeys: Journey[] = [
  {
    name: "the start page is the one document of the build, served under the content policy",
    async run({ host }) {
      const response = await fetch(`${host.origin}/`);
      assertEqual(response.status, 200, "status of /");
      const policy = response.headers.get("content-security-policy") ?? "";
      for (const part of ["default-src 'self'", "img-src 'self' data: blob:", "style-src 'self' 'unsafe-inline'", "font-src 'self' data:"]) {
        assert(policy.includes(part), `content policy lacks ${part}: ${policy}`);
      }
      const html = await response.text();
      assert(/<html lang="sq">/.test(html), "root language sq");
      assert(/<meta charset="UTF-8"/i.test(html), "UTF-8");
      assert(/<link rel="icon" type="image\/svg\+xml" href="\/logo.svg"/.test(html), "logo icon");
      assert(/<title>KARVELO<\/title>/.test(html), "title");
      assertEqual(html.match(/<script type="module"[^>]* src="\/assets\/[^"]+\.js"/g)?.length, 1, "module scripts");
      assertEqual(html.match(/<script/g)?.length, 1, "scripts of any kind");
      assertEqual(html.match(/<link rel="stylesheet"[^>]* href="\/assets\/[^"]+\.css"/g)?.length, 1, "style sheets");
      assert(/<body>\s*<div id="root"><\/div>\s*<\/body>/.test(html), "body holds only the root element");
      const logo = await fetch(`${host.origin}/logo.svg`);
      assertEqual(logo.status, 200, "status of /logo.svg");
    },
  },
  {
    name: "first start shows the splash, then the shell in Albanian",
    async run({ page, host, violations }) {
      // Hold the first command until the splash has been seen, so its check does not race the host.
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      await page.route("**/invoke", async (route) => {
        await held;
        await route.continue();
      });
      await page.goto(host.url);
      const splash = page.getByTestId("splash");
      await splash.waitFor({ state: "visible" });
      assertEqual(await splash.locator(".splash-wordmark").innerText(), "KARVELO", "splash wordmark");
      assertEqual(await splash.locator(".splash-tagline").innerText(), "Diagnostikim automjetesh për servisin", "tagline");
      assert(await splash.locator("img.splash-logo").evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), "logo shown");
      release();
      await page.unroute("**/invoke");

      const outcome = await waitForStartUp(page);
      assertEqual(await page.evaluate(() => document.documentElement.lang), "sq", "root language");
      assertEqual(await splash.count(), 0, "splash ended");
      // The token left the address bar but stays with the tab.
      assertEqual(new URL(page.url()).hash, "", "fragment after start-up");
      assertEqual(await page.evaluate(() => sessionStorage.getItem("karvelo.token")), host.token, "kept token");

      if (await host.has("settings_get") && await host.has("adapter_status")) {
        assertEqual(outcome, "shell", "start-up outcome");
        assertEqual(await page.getByTestId("header-connection").innerText(), "I shkëputur", "connection text");
        assertEqual(await page.getByTestId("header-vehicle").innerText(), "Asnjë automjet i zgjedhur", "vehicle text");
        assert(await page.getByRole("button", { name: "Shqip" }).evaluate((b) => b.getAttribute("aria-pressed") === "true"), "Shqip chosen");
        assertEqual(await page.evaluate(() => document.documentElement.getAttribute("data-theme")), "dark", "theme");
      } else {
        // The core cannot answer the start-up yet: the failed view with the shell's refusal.
        assertEqual(outcome, "failed", "start-up outcome");
        const view = page.getByTestId("startup-failed");
        assertEqual(await view.locator("h1").innerText(), "KARVELO nuk mundi të niset", "heading");
        const alert = view.getByRole("alert");
        assert((await alert.innerText()).includes("Gabim i brendshëm."), "internal error text");
        assert((await alert.innerText()).includes("internal_error — Command"), "technical detail");
      }
      assertEqual(violations, [], "content policy violations");

      // A reload runs the start-up again with the kept token.
      await page.reload();
      assertEqual(await waitForStartUp(page), outcome, "outcome after reload");
    },
  },
];
