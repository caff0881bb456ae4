// The adapters page's rules: the interface matrix and the profile form.
import type { Tone } from "../../components/tone";

export interface MatrixRow {
  id: string;
  status: "implemented" | "via_elm" | "not_implemented";
  tone: Tone;
}

export const ADAPTER_MATRIX: readonly MatrixRow[] = [
  { id: "elm327_usb", status: "implemented", tone: "ok" },
  { id: "elm327_bt_classic", status: "implemented", tone: "ok" },
  { id: "stn", status: "via_elm", tone: "accent" },
  { id: "ble", status: "not_implemented", tone: "neutral" },
  { id: "j2534", status: "not_implemented", tone: "neutral" },
  { id: "can_raw", status: "not_implemented", tone: "neutral" },
  { id: "vag_vendor", status: "not_implemented", tone: "neutral" },
];

export const DEFAULT_PROFILE_BAUD = "38400";

export interface ProfileForm {
  name: string;
  port: string;
  baud: string;
}

export const emptyProfileForm = (): ProfileForm => ({ name: "", port: "", baud: DEFAULT_PROFILE_BAUD });

/** A profile needs a name that is not only blanks and a chosen port. */
export const canAddProfile = (form: ProfileForm): boolean => form.name.trim() !== "" && form.port !== "";

/** The arguments of adapter_profile_save: the name as typed (the host trims it), the baud as a number. */
export function profileSaveArgs(form: ProfileForm) {
  return { name: form.name, kind: "elm327_serial", port: form.port, baud: Number(form.baud) };
}
