// What the one-click and the service pages show alike about a catalogue entry: its risk and the
// reasons why it cannot run now.
import type { Tone } from "../components/tone";

export type Risk = "low" | "medium" | "high";

const RISK_TONES: Record<Risk, Tone> = { high: "err", medium: "warn", low: "neutral" };

export function riskTone(risk: string): Tone {
  return Object.prototype.hasOwnProperty.call(RISK_TONES, risk) ? RISK_TONES[risk as Risk] : "neutral";
}

/** The key of a reason's text; both pages share the one group of reason texts. */
export const reasonKey = (code: string): string => `one_click.reasons.${code}`;
