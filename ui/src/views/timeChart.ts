// Pure rules of the time-series chart's axes.

/**
 * A value on the value axis as the pages show numbers in either language: a point before the
 * decimals and no grouping. (The chart library's own format follows the machine's locale, not the
 * interface's language: "1,000" reads as one in Albanian.) Ticks are steps of 1, 2 or 5 times a
 * power of ten, so six decimals hold every step that fits on a chart, and the float noise of
 * adding steps (0.30000000000000004) goes.
 */
export function axisNumber(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "";
  const rounded = Number(value.toFixed(6));
  return Object.is(rounded, -0) ? "0" : String(rounded);
}

/** Room between two ticks of the time axis: the widest label and a gap, so labels never overlap. */
export function timeTickSpace(labelWidths: readonly number[]): number {
  return Math.ceil(Math.max(48, ...labelWidths)) + 24;
}

/** Room right of the plot for half the widest time label, so a label on the last tick is not cut off. */
export function timeEdgePadding(labelWidths: readonly number[]): number {
  return Math.ceil(Math.max(0, ...labelWidths) / 2) + 4;
}

/**
 * The steps the time axis may take, in milliseconds: whole seconds and up. Its labels are times
 * of day to the second, so a finer step over a short buffer would write the same time twice.
 */
export const TIME_STEPS: readonly number[] = [
  1_000, 2_000, 5_000, 10_000, 15_000, 30_000, 60_000, 120_000, 300_000, 600_000, 900_000, 1_800_000, 3_600_000,
  7_200_000, 10_800_000, 21_600_000, 43_200_000, 86_400_000,
];

/** Tick labels with a label equal to the one before it left blank, so no time shows twice. */
export function distinctTickLabels(labels: readonly string[]): string[] {
  return labels.map((label, i) => (i > 0 && label === labels[i - 1] ? "" : label));
}
