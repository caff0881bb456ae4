// The header and the DEMO strip follow the host's connection state, which the start-up reads.
import { assert, assertEqual, waitForStartUp, type Journey } from "./harness";

export const journeys: Journey[] = [
  {
    name: "the connection state and the DEMO strip follow adapter_connect and adapter_disconnect",
    needs: ["settings_get", "adapter_status", "adapter_connect", "adapter_disconnect"],
    async run({ page, host }) {
      await page.goto(host.url);
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome");
      assertEqual(await page.locator(".demo-strip").count(), 0, "no strip while disconnected");

      const connected = await host.invoke("adapter_connect", { kind: "demo", port: "", baud: 38400, vehicleId: null, timeoutMs: 2000 });
      assert(connected.ok, `adapter_connect: ${JSON.stringify(connected.err)}`);
      const protocol = (connected.ok as { info: { protocol: string | null } }).info.protocol ?? "";
      try {
        await page.reload();
        assertEqual(await waitForStartUp(page), "shell", "start-up outcome while connected");
        const strip = page.getByRole("status").filter({ hasText: "DEMO —" });
        assertEqual(
          await strip.innerText(),
          "DEMO — Seancë e simuluar. Të dhënat janë sintetike dhe nuk vijnë nga një automjet i vërtetë.",
          "DEMO strip",
        );
        assertEqual(await page.getByTestId("header-connection").innerText(), `DEMO · ${protocol}`, "connection text");
        assert(await page.getByTestId("header-connection").locator(".status-dot.tone-warn").count(), "warn dot");
      } finally {
        await host.invoke("adapter_disconnect");
      }

      await page.reload();
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome after disconnect");
      assertEqual(await page.locator(".demo-strip").count(), 0, "strip gone");
      assertEqual(await page.getByTestId("header-connection").innerText(), "I shkëputur", "disconnected text");
    },
  },
];
