// The page runs under its content policy: nothing from another origin, no inline script.
import { expect, openApp, test } from "./fixtures";

test("an image from a remote address is blocked by the content policy; a data URL shows", async ({ page, host }) => {
      await openApp(page, host);

      // Each probe waits for the policy's own violation event (or the load) instead of a timer.
      const probe = (kind: "img" | "script" | "style", src: string) =>
        page.evaluate(
          ({ kind, src }) =>
            new Promise<string>((resolve) => {
              const onViolation = (e: SecurityPolicyViolationEvent) => {
                document.removeEventListener("securitypolicyviolation", onViolation);
                resolve(`blocked:${e.effectiveDirective}`);
              };
              document.addEventListener("securitypolicyviolation", onViolation);
              let el: HTMLElement;
              if (kind === "img") {
                const img = document.createElement("img");
                img.onload = () => resolve(`loaded:${img.naturalWidth}`);
                img.src = src;
                el = img;
              } else if (kind === "script") {
                const script = document.createElement("script");
                script.textContent = src;
                el = script;
              } else {
                const link = document.createElement("link");
                link.rel = "stylesheet";
                link.href = src;
                el = link;
              }
              document.body.appendChild(el);
            }),
          { kind, src },
        );

      const remote = await probe("img", "http://192.0.2.1/remote.png");
      expect(remote).toBe("blocked:img-src");
      const dataUrl =
        "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
      const local = await probe("img", dataUrl);
      expect(local).toBe("loaded:1");
      const inline = await probe("script", "window.__inlineRan = true;");
      expect(inline).toMatch(/^blocked:script-src/);
      expect(await page.evaluate(() => "__inlineRan" in window), "inline script did not run").toBe(false);
      const sheet = await probe("style", "http://192.0.2.1/remote.css");
      expect(sheet).toMatch(/^blocked:style-src/);
});
