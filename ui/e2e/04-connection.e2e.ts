// The header and the DEMO strip follow the host's connection state, which the start-up reads.
import { connectDemo, expect, invokeOk, openApp, test, waitForStartUp } from "./fixtures";

test("the connection state and the DEMO strip follow adapter_connect and adapter_disconnect", async ({ page, host }) => {
  await openApp(page, host);
  await expect(page.locator(".demo-strip")).toHaveCount(0);

  const connected = (await connectDemo(host)) as unknown as { info: { protocol: string | null } };
  const protocol = connected.info.protocol ?? "";
  try {
    await page.reload();
    expect(await waitForStartUp(page)).toBe("shell");
    const strip = page.getByRole("status").filter({ hasText: "DEMO —" });
    await expect(strip).toHaveText(
      "DEMO — Seancë e simuluar. Të dhënat janë sintetike dhe nuk vijnë nga një automjet i vërtetë.",
    );
    // The host's protocol, with its English "simulated" mark said in the page's language.
    expect(protocol).toBe("ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 simulated");
    await expect(page.getByTestId("header-connection")).toHaveText("DEMO · ISO 15765-4 CAN (11 bit, 500 kbaud) \u2014 i simuluar");
    await expect(page.getByTestId("header-connection").locator(".status-dot.tone-warn")).toHaveCount(1);
  } finally {
    await invokeOk(host, "adapter_disconnect");
  }

  await page.reload();
  expect(await waitForStartUp(page)).toBe("shell");
  await expect(page.locator(".demo-strip")).toHaveCount(0);
  await expect(page.getByTestId("header-connection")).toHaveText("I shkëputur");
});
