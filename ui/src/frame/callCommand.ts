import { invokeRaw, type InvokeArgs } from "./bridge";
import { toCommandError } from "./commandError";

/** Calls a named command; a rejection is thrown as a normalised command error. */
export async function callCommand<T = unknown>(name: string, args: InvokeArgs = {}): Promise<T> {
  try {
    return await invokeRaw<T>(name, args);
  } catch (e) {
    throw toCommandError(e);
  }
}
