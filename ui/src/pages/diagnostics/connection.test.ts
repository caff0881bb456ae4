import { describe, expect, it } from "vitest";
import { blankVehicle, type AdapterInfo } from "../../frame/types";
import { canConnect, connectArgs, connectedEvent, initialChoice, portLabel, withChosen } from "./connection";

describe("connection choices", () => {
  it("start from the last connection's settings, else the defaults", () => {
    expect(initialChoice({})).toEqual({ kind: "elm327_serial", port: "", baud: "38400" });
    expect(initialChoice({ "adapter.kind": "demo", "adapter.port": "/dev/ttyUSB0", "adapter.baud": "115200" })).toEqual({
      kind: "demo",
      port: "/dev/ttyUSB0",
      baud: "115200",
    });
  });

  it.each([
    [{ kind: "elm327_serial", port: "", baud: "38400" }, false],
    [{ kind: "elm327_serial", port: "/dev/ttyUSB0", baud: "38400" }, true],
    [{ kind: "demo", port: "", baud: "38400" }, true],
  ])("%j can connect: %s", (choice, can) => {
    expect(canConnect(choice)).toBe(can);
  });
});

describe("adapter_connect arguments", () => {
  it("send the DEMO kind with the last port and baud, the vehicle and the time-out", () => {
    const args = connectArgs(
      { kind: "demo", port: "/dev/ttyUSB0", baud: "57600" },
      { ...blankVehicle(), id: 7, is_demo: true },
      { "adapter.timeout_ms": "3000" },
    );
    expect(args).toEqual({ kind: "demo", port: "/dev/ttyUSB0", baud: 57600, vehicleId: 7, timeoutMs: 3000 });
    expect(Object.keys(args)).toEqual(["kind", "port", "baud", "vehicleId", "timeoutMs"]);
  });

  it("send a null vehicle without a current one, and a stored fraction of a time-out as whole milliseconds", () => {
    const args = connectArgs({ kind: "elm327_serial", port: "/dev/ttyS0", baud: "38400" }, null, { "adapter.timeout_ms": "2500.5" });
    expect(args.vehicleId).toBeNull();
    expect(args.timeoutMs).toBe(2501);
    // What the host receives: JSON with an integer it can decode as unsigned.
    expect(JSON.stringify(args)).toContain('"timeoutMs":2501}');
  });
});

describe("the event of a connect", () => {
  const info = (is_demo: boolean, protocol: string | null): AdapterInfo => ({
    kind: is_demo ? "demo" : "elm327_serial",
    name: is_demo ? "DEMO" : "ELM327 v1.5",
    firmware: null,
    protocol,
    is_can: true,
    is_demo,
    capabilities: { obd2: true, uds_read: true, uds_write_single_frame: true, uds_write_multi_frame: false, kwp2000: false, battery_voltage: true },
    limitations: [],
  });

  it("warns of a DEMO session", () => {
    expect(connectedEvent(info(true, "ISO 15765-4 CAN (11 bit, 500 kbaud)"))).toEqual({
      level: "warn",
      key: "events.demo_connected",
      params: { name: "DEMO", protocol: "ISO 15765-4 CAN (11 bit, 500 kbaud)" },
    });
  });

  it("reports a real adapter, with an empty protocol when it has none", () => {
    expect(connectedEvent(info(false, null))).toEqual({
      level: "ok",
      key: "events.connected",
      params: { name: "ELM327 v1.5", protocol: "" },
    });
  });
});

describe("port selector", () => {
  it("names a port with its kind and description", () => {
    expect(portLabel({ name: "/dev/ttyUSB0", kind: "usb", description: "ABC USB-SERIAL (VID 1A86 PID 7523)" }, "USB")).toBe(
      "/dev/ttyUSB0 — USB ABC USB-SERIAL (VID 1A86 PID 7523)",
    );
    expect(portLabel({ name: "/dev/rfcomm0", kind: "bluetooth", description: null }, "Bluetooth")).toBe("/dev/rfcomm0 — Bluetooth ");
  });

  it("keeps a remembered port that is not listed now, so the selector shows what a connect sends", () => {
    expect(withChosen(["/dev/ttyS0"], "/dev/ttyUSB0")).toEqual(["/dev/ttyS0", "/dev/ttyUSB0"]);
    expect(withChosen(["/dev/ttyS0"], "/dev/ttyS0")).toEqual(["/dev/ttyS0"]);
    expect(withChosen(["/dev/ttyS0"], "")).toEqual(["/dev/ttyS0"]);
  });
});
