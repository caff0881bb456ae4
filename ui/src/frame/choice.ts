// What a page has chosen, and which answers may land for it. A page that loads the detail of a
// choice (a session, a unit, a recording, the list it shows) and then acts on that detail must
// never act on an earlier choice's: the host may answer an earlier load after a later one, on a
// loaded machine by a second or more. So every load is tagged with the choice it was made for, an
// answer (a value or a failure) for a choice that has since been superseded is dropped, and a
// detail counts as the chosen one's only when it was loaded for the same thing.
import { IDLE_RUN, perform, type RunState } from "./work";

/** One choice: what was chosen, and a mark that tells it from every other, even of the same thing. */
export interface Choice<K> {
  readonly key: K;
  readonly mark: number;
}

// Marks run on for the life of the page, so no two choices anywhere share one.
let marks = 0;

/** A new choice of `key`: it supersedes every choice made before it. */
export function newChoice<K>(key: K): Choice<K> {
  return { key, mark: ++marks };
}

/** Whether a load made for `asked` may still land: no later choice was made since (`standing`). */
export function stands(asked: Choice<unknown>, standing: Choice<unknown> | null): boolean {
  return standing !== null && standing.mark === asked.mark;
}

/** The answer to a load made for a choice that was superseded before it arrived. */
export const DROPPED: unique symbol = Symbol("dropped");

/**
 * Runs `work` for the choice standing now (`standing` reads the choice of the moment). Its answer
 * lands only while that choice still stands once it arrives: its value is given, its failure
 * thrown. An answer for a superseded choice, value or failure alike, gives DROPPED, and so does
 * work run while nothing is chosen.
 */
export async function landFor<T>(standing: () => Choice<unknown> | null, work: () => Promise<T>): Promise<T | typeof DROPPED> {
  const asked = standing();
  if (asked === null) return DROPPED;
  let value: T;
  try {
    value = await work();
  } catch (failure) {
    if (stands(asked, standing())) throw failure;
    return DROPPED;
  }
  return stands(asked, standing()) ? value : DROPPED;
}

/**
 * A choice and its loads as a page holds them. `data` is the detail that arrived last, perhaps
 * for an earlier choice (a page may keep it on screen while the next one comes); `error` and
 * `loading` are the standing choice's own.
 */
export interface ChoiceState<K, T> extends RunState<T> {
  chosen: Choice<K> | null;
  /** The choice `data` was loaded for. */
  loaded: Choice<K> | null;
}

export const NO_CHOICE: ChoiceState<never, never> = Object.freeze({ ...IDLE_RUN, chosen: null, loaded: null });

/**
 * The state once `choice` is made (null: nothing is chosen any more). Loads still on their way
 * for earlier choices are superseded; the detail they brought before stays as the last one.
 */
function withChoice<K, T>(state: ChoiceState<K, T>, choice: Choice<K> | null): ChoiceState<K, T> {
  return { ...state, chosen: choice, error: null, loading: false };
}

/** The state once the load made for `asked` reports `patch`: taken only while `asked` stands. */
export function withAnswer<K, T>(state: ChoiceState<K, T>, asked: Choice<K>, patch: Partial<RunState<T>>): ChoiceState<K, T> {
  if (!stands(asked, state.chosen)) return state;
  return "data" in patch ? { ...state, ...patch, loaded: asked } : { ...state, ...patch };
}

/** The standing choice's own detail: the last one that arrived, when it was loaded for the same thing. */
export function chosenDetail<K, T>(state: ChoiceState<K, T>): T | null {
  const { chosen, loaded } = state;
  return chosen !== null && loaded !== null && Object.is(loaded.key, chosen.key) ? state.data : null;
}

/** How a page changes its choice state: with the change to apply to the state as it is then. */
export type ChoiceUpdate<K, T> = (change: (state: ChoiceState<K, T>) => ChoiceState<K, T>) => void;

/**
 * Makes `asked` the choice and loads its detail, each change going through `update`; the load's
 * answers land only while `asked` stands. Gives the detail, or null when the load failed or a later
 * choice was made before it arrived (`standing` reads the choice of that moment); never throws.
 */
async function loadChoice<K, T>(
  asked: Choice<K>,
  load: () => Promise<T>,
  update: ChoiceUpdate<K, T>,
  standing: () => Choice<K> | null,
  busy?: string,
): Promise<T | null> {
  update((state) => withChoice(state, asked));
  const result = await perform(load, (patch) => update((state) => withAnswer(state, asked, patch)), busy);
  return stands(asked, standing()) ? result : null;
}

/** A page's choice and the ways to change it (see `chooser`). */
export interface Chooser<K, T> {
  /**
   * Makes a new choice of `key` and loads its detail with `load`. Gives the detail, or null when
   * the load failed or a later choice was made before it arrived; never throws.
   */
  choose: (key: K, load: () => Promise<T>, busy?: string) => Promise<T | null>;
  /** Chooses nothing: a load still on its way lands nowhere. */
  drop: () => void;
  /**
   * Runs `work` (an action on the detail shown) for the choice standing now: its answer lands
   * only while that choice still stands; once another is made it gives DROPPED, value or failure.
   */
  within: <R>(work: () => Promise<R>) => Promise<R | typeof DROPPED>;
}

/**
 * Holds the choice standing now, for answers and continuations that arrive between renders, and
 * makes each change of it through `update`.
 */
export function chooser<K, T>(update: ChoiceUpdate<K, T>): Chooser<K, T> {
  let standing: Choice<K> | null = null;
  const now = () => standing;
  return {
    choose: (key, load, busy) => {
      const asked = newChoice(key);
      standing = asked;
      return loadChoice(asked, load, update, now, busy);
    },
    drop: () => {
      standing = null;
      update((state) => withChoice(state, null));
    },
    within: (work) => landFor(now, work),
  };
}
