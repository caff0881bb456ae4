// The current vehicle is remembered by id; an id that names no vehicle any more is no error.
import { blankVehicle } from "../src/frame/types";
import { expect, invokeOk, openApp, test, waitForStartUp } from "./fixtures";

test("a stored current vehicle is shown again; one that no longer exists selects none", async ({ page, host }) => {
  const id = await invokeOk<number>(host, "vehicle_save", {
    vehicle: { ...blankVehicle(), make: "Škoda", model: "Octavia", registration: "TR 123 AB" },
  });
  expect(typeof id).toBe("number");
  try {
    await invokeOk(host, "settings_set", { key: "current_vehicle_id", value: String(id) });
    await openApp(page, host);
    await expect(page.getByTestId("header-vehicle")).toHaveText("Škoda · Octavia · TR 123 AB");

    await invokeOk(host, "settings_set", { key: "current_vehicle_id", value: "987654" });
    await page.reload();
    expect(await waitForStartUp(page)).toBe("shell");
    await expect(page.getByTestId("header-vehicle")).toHaveText("Asnjë automjet i zgjedhur");
  } finally {
    await invokeOk(host, "settings_set", { key: "current_vehicle_id", value: "" });
  }
});
