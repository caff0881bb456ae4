// Host records that the frame itself reads (JSON forms as the commands return them).

export interface Capabilities {
  obd2: boolean;
  uds_read: boolean;
  uds_write_single_frame: boolean;
  uds_write_multi_frame: boolean;
  kwp2000: boolean;
  battery_voltage: boolean;
}

export type CapabilityName = keyof Capabilities;

export interface AdapterInfo {
  kind: string;
  name: string;
  firmware: string | null;
  protocol: string | null;
  is_can: boolean;
  is_demo: boolean;
  capabilities: Capabilities;
  limitations: string[];
}

export interface ConnectionInfo {
  info: AdapterInfo;
  session_id: number;
}

export interface Vehicle {
  id: number | null;
  customer_id: number | null;
  vin: string;
  make: string;
  model: string;
  generation: string;
  model_year: string;
  engine_code: string;
  engine_type: string;
  fuel_type: string;
  transmission: string;
  mileage: number | null;
  registration: string;
  notes: string;
  sources: Record<string, string>;
  is_demo: boolean;
}

/** A new vehicle record before anything is known about it. */
export function blankVehicle(): Vehicle {
  return {
    id: null,
    customer_id: null,
    vin: "",
    make: "",
    model: "",
    generation: "",
    model_year: "",
    engine_code: "",
    engine_type: "",
    fuel_type: "",
    transmission: "",
    mileage: null,
    registration: "",
    notes: "",
    sources: {},
    is_demo: false,
  };
}
