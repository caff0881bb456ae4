import { describe, expect, it } from "vitest";
import { fixedT } from "../i18n";
import { blankVehicle, type ConnectionInfo, type Vehicle } from "../frame/types";
import { bellCount, connectionLabel, vehicleLabel } from "./labels";
import { filterNavigation, NAV_ITEMS } from "./navigation";

describe("navigation search", () => {
  const search = (query: string, lang: "sq" | "en") => {
    const t = fixedT(lang);
    const other = fixedT(lang === "sq" ? "en" : "sq");
    return filterNavigation(NAV_ITEMS, query, (id) => t(`nav.${id}`), (id) => other(`nav.${id}`));
  };
  const ids = (groups: ReturnType<typeof search>) => groups.flatMap((g) => g.items.map((i) => i.id));

  it("finds a page by its label in the other language", () => {
    expect(ids(search("fault", "sq"))).toEqual(["dtc"]);
  });

  it("trims and ignores case", () => {
    expect(ids(search("  LIVE ", "sq"))).toEqual(["live"]);
  });

  it("hides groups without a match and keeps the table order", () => {
    const groups = search("cod", "en");
    expect(groups.map((g) => g.group)).toEqual(["diagnostics", "vag"]);
    expect(ids(groups)).toEqual(["dtc", "coding", "long_coding", "one_click"]);
  });

  it("shows everything for an empty query and nothing for no match", () => {
    expect(ids(search("", "en"))).toHaveLength(22);
    expect(search("zzzz", "sq")).toEqual([]);
  });
});

describe("header texts", () => {
  const base: Vehicle = { ...blankVehicle(), id: 1, make: "Volkswagen", model: "Golf" };

  it.each([
    ["make and model only", {}, "Volkswagen · Golf"],
    ["the registration", { registration: "AA 123 BB", vin: "WVWZZZ1KZAW000001" }, "Volkswagen · Golf · AA 123 BB"],
    ["the VIN without registration", { vin: "WVWZZZ1KZAW000001" }, "Volkswagen · Golf · WVWZZZ1KZAW000001"],
    ["no make", { make: "", registration: "X1" }, "Golf · X1"],
  ])("vehicle with %s", (_name, change, text) => {
    expect(vehicleLabel({ ...base, ...change })).toBe(text);
  });

  const connection = (is_demo: boolean, protocol: string | null): ConnectionInfo => ({
    session_id: 1,
    info: {
      kind: is_demo ? "demo" : "elm327_serial",
      name: "ELM327 v1.5",
      firmware: null,
      protocol,
      is_can: true,
      is_demo,
      capabilities: {
        obd2: true,
        uds_read: true,
        uds_write_single_frame: true,
        uds_write_multi_frame: false,
        kwp2000: false,
        battery_voltage: true,
      },
      limitations: [],
    },
  });

  it("names the connection", () => {
    expect(connectionLabel(connection(true, "ISO 15765-4 CAN (11/500)"))).toBe("DEMO · ISO 15765-4 CAN (11/500)");
    expect(connectionLabel(connection(false, null))).toBe("ELM327 v1.5 · ");
  });

  it("caps the bell at 99", () => {
    expect([0, 1, 99, 100, 150].map(bellCount)).toEqual([0, 1, 99, 99, 99]);
  });
});
