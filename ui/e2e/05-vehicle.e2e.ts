// The current vehicle is remembered by id; an id that names no vehicle any more is no error.
import { blankVehicle } from "../src/frame/types";
import { assertEqual, waitForStartUp, type Journey } from "./harness";

export const journeys: Journey[] = [
  {
    name: "a stored current vehicle is shown again; one that no longer exists selects none",
    needs: ["settings_get", "settings_set", "adapter_status", "vehicles_list", "vehicle_save"],
    async run({ page, host }) {
      const saved = await host.invoke("vehicle_save", {
        vehicle: { ...blankVehicle(), make: "Škoda", model: "Octavia", registration: "TR 123 AB" },
      });
      assertEqual(typeof saved.ok, "number", `vehicle_save ${JSON.stringify(saved.err)}`);
      await host.invoke("settings_set", { key: "current_vehicle_id", value: String(saved.ok) });
      await page.goto(host.url);
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome");
      assertEqual(await page.getByTestId("header-vehicle").innerText(), "Škoda · Octavia · TR 123 AB", "vehicle text");

      await host.invoke("settings_set", { key: "current_vehicle_id", value: "987654" });
      await page.reload();
      assertEqual(await waitForStartUp(page), "shell", "start-up outcome with a missing vehicle");
      assertEqual(await page.getByTestId("header-vehicle").innerText(), "Asnjë automjet i zgjedhur", "no vehicle");
      await host.invoke("settings_set", { key: "current_vehicle_id", value: "" });
    },
  },
];
