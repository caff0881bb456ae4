import type { ReactNode } from "react";
import type { Tone } from "./tone";

/**
 * A short mark in capitals. `asWritten` is for a mark that carries the technician's own text or a
 * unit (a profile name, "0.5 s"): it keeps its letters' case and may break anywhere.
 */
export function Badge({
  tone = "neutral",
  children,
  title,
  asWritten = false,
}: {
  tone?: Tone;
  children: ReactNode;
  title?: string;
  asWritten?: boolean;
}) {
  return (
    <span className={`badge tone-${tone}${asWritten ? " as-written" : ""}`} title={title}>
      {children}
    </span>
  );
}

export function StatusDot({ tone = "neutral" }: { tone?: Tone }) {
  return <span className={`status-dot tone-${tone}`} aria-hidden />;
}
