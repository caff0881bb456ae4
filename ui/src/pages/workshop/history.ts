// Rules of the history page that need no screen.
import type { Tone } from "../../components/tone";

/** A coding change reads as good only when the write was verified. */
export const codingResultTone = (status: string): Tone => (status === "verified" ? "ok" : "err");

/** The trouble-code badge warns as soon as there is one code. */
export const dtcCountTone = (count: number): Tone => (count > 0 ? "err" : "ok");
