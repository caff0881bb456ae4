// Rules of the history page that need no screen.
import type { Tone } from "../../components/tone";

/** A coding change reads as good only when the write was verified. */
export const codingResultTone = (status: string): Tone => (status === "verified" ? "ok" : "err");

/** The trouble-code badge warns as soon as there is one code. */
export const dtcCountTone = (count: number): Tone => (count > 0 ? "err" : "ok");

/** Notes typed on the page and not yet stored, by session id. */
export type NoteDrafts = Readonly<Record<number, string>>;

/** The notes a session shows: the text typed for it, else the stored text. */
export const notesShown = (drafts: NoteDrafts, id: number, stored: string | null): string => drafts[id] ?? stored ?? "";

/** The typed notes of a session when they differ from the stored ones, else null: nothing to save. */
export function unsavedNotes(drafts: NoteDrafts, id: number, stored: string | null): string | null {
  const draft = drafts[id];
  return draft !== undefined && draft !== (stored ?? "") ? draft : null;
}

/**
 * The drafts once `text` is stored for a session: its draft goes, unless more was typed while the
 * save ran, which stays as typed.
 */
export function draftsAfterSave(drafts: NoteDrafts, id: number, text: string): NoteDrafts {
  if (drafts[id] !== text) return drafts;
  const rest = { ...drafts };
  delete rest[id];
  return rest;
}
