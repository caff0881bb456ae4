import { core } from "./commands";
import { toCommandError, type CommandError } from "./commandError";
import { settingOr } from "./settings";
import { useAppStore } from "./store";

/**
 * Loads the settings, the connection state and the current vehicle before the shell is shown.
 * Returns the start-up error, or null when the shell can be shown.
 */
export async function startUp(): Promise<CommandError | null> {
  const store = useAppStore.getState();
  try {
    await store.loadSettings();
    await store.refreshConnection();
    const wanted = settingOr(useAppStore.getState().settings, "current_vehicle_id");
    if (wanted !== "") {
      const vehicles = (await core.vehicles_list()) ?? [];
      // A stored id that names no vehicle any more selects none; it is not an error.
      const found = vehicles.find((v) => v.id !== null && v.id !== undefined && String(v.id) === wanted);
      if (found) await useAppStore.getState().setVehicle(found);
    }
    return null;
  } catch (e) {
    return toCommandError(e);
  }
}
