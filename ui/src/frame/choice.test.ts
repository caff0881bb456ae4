import { describe, expect, it } from "vitest";
import type { CommandError } from "./commandError";
import { chooser, chosenDetail, DROPPED, landFor, newChoice, NO_CHOICE, type Choice, type ChoiceState } from "./choice";
import { pending } from "./testing";

const failure = (code: string): CommandError => ({ code, message: code });

/**
 * A page choosing sessions by number and loading each one's detail through the chooser the pages'
 * hook holds: the state, and the loads started in order.
 */
function choosingPage() {
  let state: ChoiceState<number, string> = NO_CHOICE;
  const choice = chooser<number, string>((change) => (state = change(state)));
  const loads: { answer: ReturnType<typeof pending<string>>; result: Promise<string | null> }[] = [];
  return {
    state: () => state,
    choose(key: number) {
      const answer = pending<string>();
      loads.push({ answer, result: choice.choose(key, () => answer.promise) });
    },
    drop: choice.drop,
    within: choice.within,
    loads,
  };
}

type Step =
  | ["choose", number]
  | ["drop"]
  /** The answer of the n-th load (from 0), a detail or a failure's code. */
  | ["answer", number, string]
  | ["fail", number, string];

interface Seen {
  chosen: number | null;
  /** The chosen one's own detail. */
  detail: string | null;
  /** The detail that arrived last, whoever it was for. */
  last: string | null;
  loading: boolean;
  error: string | null;
  /** What each load gave its caller, for the loads that have ended. */
  given: (string | null)[];
}

const CASES: [string, Step[], Seen][] = [
  [
    "the chosen one's detail once it has arrived",
    [["choose", 12], ["answer", 0, "#12"]],
    { chosen: 12, detail: "#12", last: "#12", loading: false, error: null, given: ["#12"] },
  ],
  [
    "while the chosen one's detail is on its way, the one shown before is not its own",
    [["choose", 12], ["answer", 0, "#12"], ["choose", 4]],
    { chosen: 4, detail: null, last: "#12", loading: true, error: null, given: ["#12"] },
  ],
  [
    "an earlier choice's answer arriving after the later one's is dropped",
    [["choose", 12], ["choose", 4], ["answer", 1, "#4"], ["answer", 0, "#12"]],
    { chosen: 4, detail: "#4", last: "#4", loading: false, error: null, given: ["#4", null] },
  ],
  [
    "an earlier choice's answer arriving first is dropped and the later one is still awaited",
    [["choose", 12], ["choose", 4], ["answer", 0, "#12"]],
    { chosen: 4, detail: null, last: null, loading: true, error: null, given: [null] },
  ],
  [
    "an earlier choice's failure is not the chosen one's",
    [["choose", 12], ["choose", 4], ["fail", 0, "not_found"]],
    { chosen: 4, detail: null, last: null, loading: true, error: null, given: [null] },
  ],
  [
    "the chosen one's failure shows, and the detail left from before is not taken for its own",
    [["choose", 12], ["answer", 0, "#12"], ["choose", 4], ["fail", 1, "not_found"]],
    { chosen: 4, detail: null, last: "#12", loading: false, error: "not_found", given: ["#12", null] },
  ],
  [
    "the same session chosen again: its detail already there stays its own, the earlier load is superseded",
    [["choose", 4], ["answer", 0, "#4 before"], ["choose", 4], ["choose", 4], ["answer", 2, "#4 now"], ["answer", 1, "#4 stale"]],
    { chosen: 4, detail: "#4 now", last: "#4 now", loading: false, error: null, given: ["#4 before", "#4 now", null] },
  ],
  [
    "with nothing chosen any more, an answer still on its way lands nowhere",
    [["choose", 4], ["drop"], ["answer", 0, "#4"]],
    { chosen: null, detail: null, last: null, loading: false, error: null, given: [null] },
  ],
];

describe("a choice and the detail loaded for it", () => {
  it.each(CASES)("%s", async (_what, steps, seen) => {
    const page = choosingPage();
    const given: (string | null)[] = [];
    for (const step of steps) {
      if (step[0] === "choose") page.choose(step[1]);
      else if (step[0] === "drop") page.drop();
      else {
        const load = page.loads[step[1]];
        if (step[0] === "answer") load.answer.resolve(step[2]);
        else load.answer.reject(failure(step[2]));
        given.push(await load.result);
      }
    }
    const state = page.state();
    expect({
      chosen: state.chosen?.key ?? null,
      detail: chosenDetail(state),
      last: state.data,
      loading: state.loading,
      error: state.error?.code ?? null,
      given,
    }).toEqual(seen);
  });
});

describe("an action run for the choice standing", () => {
  it("gives its value or throws its failure while the choice stands, and drops either once another is made", async () => {
    let standing: Choice<string> | null = newChoice("09");
    const now = () => standing;
    expect(await landFor(now, async () => "coding")).toBe("coding");
    await expect(landFor(now, () => Promise.reject(failure("nrc_22")))).rejects.toEqual(failure("nrc_22"));

    for (const settle of ["value", "failure"] as const) {
      const work = pending<string>();
      const landing = landFor(now, () => work.promise);
      // The same unit chosen again is a later choice too.
      standing = newChoice("09");
      if (settle === "value") work.resolve("coding");
      else work.reject(failure("nrc_22"));
      expect(await landing).toBe(DROPPED);
    }

    standing = null;
    expect(await landFor(now, async () => "coding")).toBe(DROPPED);
  });

  it("stands by the chooser's own choices: a later one, even of the same session, or none drops it", async () => {
    const page = choosingPage();
    expect(await page.within(async () => "saved")).toBe(DROPPED);
    page.choose(4);
    expect(await page.within(async () => "saved")).toBe("saved");
    const work = pending<string>();
    const landing = page.within(() => work.promise);
    page.choose(4);
    work.resolve("saved");
    expect(await landing).toBe(DROPPED);
    page.drop();
    expect(await page.within(async () => "saved")).toBe(DROPPED);
  });
});
