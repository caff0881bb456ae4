import { describe, expect, it } from "vitest";
import type { CommandError } from "../../frame/commandError";
import type { EcuIdentity, ScanModule, ScanResult, UdsDtc } from "../../frame/types";
import { scanDoneEvent, scanSeconds, summarizeScan } from "./scan";

function unit(address: string, dtcs: ScanModule["dtcs"]): ScanModule {
  const ident: EcuIdentity = {
    address,
    key: "engine",
    responded: dtcs !== null,
    part_number: null,
    software_version: null,
    hardware_number: null,
    system_name: null,
    serial: null,
    coding: null,
    protocol: dtcs !== null ? "UDS" : "",
    error: dtcs !== null ? null : "no_data",
  };
  return { ident, dtcs };
}

const code = (display: string): UdsDtc => ({ code: 0, display, status: 9 });
const failure: CommandError = { code: "timeout", message: "timeout" };
const scanOf = (...modules: ScanModule[]): ScanResult => ({ modules, duration_ms: 1234, is_demo: true });

describe("summarizeScan", () => {
  it("counts responding units and the codes of every fault memory that was read", () => {
    const scan = scanOf(
      unit("01", { ok: [code("P0171-00")] }),
      unit("02", { ok: [] }),
      unit("03", { ok: [code("C0035-00"), code("C0040-00")] }),
      // Responded, but its fault memory could not be read: no codes counted.
      unit("09", { error: failure }),
      unit("08", null),
    );
    const summary = summarizeScan(scan);
    expect(summary).toEqual({ responded: 4, silent: 1, faults: 3 });
    expect(scanDoneEvent(summary)).toEqual({ level: "warn", params: { modules: 4, faults: 3 } });
  });

  it("reports a scan where no unit answers as zero responding and an ok event with no faults", () => {
    const summary = summarizeScan(scanOf(unit("01", null), unit("02", null)));
    expect(summary).toEqual({ responded: 0, silent: 2, faults: 0 });
    expect(scanDoneEvent(summary)).toEqual({ level: "ok", params: { modules: 0, faults: 0 } });
  });
});

describe("scanSeconds", () => {
  it.each([
    [1234, "1.2"],
    [0, "0.0"],
    [950, "0.9"],
    [12_060, "12.1"],
  ])("%i ms shows %s", (ms, text) => {
    expect(scanSeconds(ms)).toBe(text);
  });
});
