import { describe, expect, it } from "vitest";
import type { CommandError } from "../../frame/commandError";
import type { DidRead } from "../../views/dataIdentifier";
import { ECU_INFO_IDENTIFIERS, readEcuInfo, type EcuInfoRow } from "./ecuInfo";

const answer = (did: string): DidRead => ({ did, hex: "41", ascii: "A", length: 1, is_demo: true });

/** A unit that fails the named identifiers with the given errors and answers the others. */
function unit(failures: Record<string, CommandError>) {
  const asked: string[] = [];
  const read = async (did: string) => {
    asked.push(did);
    if (failures[did]) throw failures[did];
    return answer(did);
  };
  return { asked, read };
}

const outcome = (rows: EcuInfoRow[]) => rows.map((r) => ("error" in r ? `${r.did}:${r.error.code}` : r.did));

describe("readEcuInfo", () => {
  it("reads the eight identifiers in order", async () => {
    const { asked, read } = unit({});
    const rows = await readEcuInfo(read);
    expect(asked).toEqual(["F187", "F189", "F191", "F1A3", "F197", "F18C", "F190", "0600"]);
    expect(rows.map((r) => r.label)).toEqual(ECU_INFO_IDENTIFIERS.map((i) => i.label));
    expect(rows[0]).toMatchObject({ did: "F187", read: answer("F187") });
  });

  it("stops after the part number when the unit does not answer it", async () => {
    const { asked, read } = unit({ F187: { code: "no_data", message: "no data" } });
    const rows = await readEcuInfo(read);
    expect(asked).toEqual(["F187"]);
    expect(outcome(rows)).toEqual(["F187:no_data"]);
  });

  it("goes on after a refused part number and records every failure", async () => {
    const { read } = unit({
      F187: { code: "nrc_31", message: "requestOutOfRange" },
      F1A3: { code: "nrc_31", message: "requestOutOfRange" },
      F190: { code: "no_data", message: "no data" },
    });
    const rows = await readEcuInfo(read);
    expect(outcome(rows)).toEqual(["F187:nrc_31", "F189", "F191", "F1A3:nrc_31", "F197", "F18C", "F190:no_data", "0600"]);
  });

  it("keeps a thrown plain text as an internal error row", async () => {
    const rows = await readEcuInfo(async (did) => {
      if (did === "F189") throw "Command vag_read_did: bad argument";
      return answer(did);
    });
    expect(rows[1]).toMatchObject({ did: "F189", error: { code: "internal_error" } });
    expect(rows).toHaveLength(8);
  });

  it("reports the rows as they come and stops when cancelled", async () => {
    const seen: number[] = [];
    let stop = false;
    const rows = await readEcuInfo(
      async (did) => {
        if (did === "F191") stop = true;
        return answer(did);
      },
      { onRows: (r) => seen.push(r.length), cancelled: () => stop },
    );
    expect(seen).toEqual([1, 2, 3]);
    expect(rows).toHaveLength(3);
  });
});
