// A time-series line chart drawn by uPlot on a canvas. The chart is built once and fed new data
// with setData, so a page can redraw several of them every polling cycle.
import { useEffect, useRef } from "react";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import "./TimeChart.css";
import { axisNumber, distinctTickLabels, TIME_STEPS, timeEdgePadding, timeTickSpace } from "./timeChart";

export interface ChartLine {
  label: string;
  /** A colour, or a theme variable such as "--c-ok". */
  color: string;
}

export interface ReferenceLine {
  value: number;
  color: string;
  dash: number[];
}

export interface TimeChartProps {
  lines: readonly ChartLine[];
  /** Times in Unix milliseconds, then one array per line (null where a value is missing). */
  data: uPlot.AlignedData;
  height: number;
  /** Charts with the same key share one cursor. */
  syncKey?: string;
  /** A fixed value range; automatic when absent. */
  yRange?: [number, number];
  reference?: ReferenceLine;
  /** Show the line names under the chart. */
  legend?: boolean;
  /** The tooltip's heading for a time (the local time of day). */
  timeText: (ms: number) => string;
  valueText?: (value: number) => string;
  label: string;
}

/** A theme variable's value, or the fallback when the theme has none. */
function themeValue(name: string, fallback: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/** A colour as the canvas takes it; theme variables are read at draw time so a theme change shows. */
function resolveColor(color: string): string {
  return color.startsWith("--") ? themeValue(color, "#888") : color;
}

/** The axes' font: the interface's own, at the library's size. */
function axisFont(): string {
  return `12px ${themeValue("--font-sans", "sans-serif")}`;
}

let measuring: CanvasRenderingContext2D | null = null;

/** The width of a text in a canvas font, in CSS pixels. */
function textWidth(text: string, font: string): number {
  measuring ??= document.createElement("canvas").getContext("2d");
  if (!measuring) return 0;
  measuring.font = font;
  return measuring.measureText(text).width;
}

/** A small box at the cursor with the local time and the value of each line there. */
function tooltip(props: { current: TimeChartProps }): uPlot.Plugin {
  let tip: HTMLDivElement;
  return {
    hooks: {
      init: (u) => {
        tip = document.createElement("div");
        tip.className = "chart-tip mono";
        tip.hidden = true;
        u.over.appendChild(tip);
      },
      setCursor: (u) => {
        const { idx, left, top } = u.cursor;
        if (idx === null || idx === undefined || left === undefined || left < 0) {
          tip.hidden = true;
          return;
        }
        const { timeText, valueText = String, lines } = props.current;
        const rows = [timeText(u.data[0][idx] as number)];
        lines.forEach((line, i) => {
          const value = u.data[i + 1]?.[idx];
          rows.push(`${line.label}: ${value === null || value === undefined ? "—" : valueText(value)}`);
        });
        tip.replaceChildren(
          ...rows.map((text) => {
            const row = document.createElement("div");
            row.textContent = text;
            return row;
          }),
        );
        tip.hidden = false;
        const flip = left > u.over.clientWidth / 2;
        tip.style.left = flip ? "" : `${left + 10}px`;
        tip.style.right = flip ? `${u.over.clientWidth - left + 10}px` : "";
        tip.style.top = `${Math.max(0, (top ?? 0) - 10)}px`;
      },
    },
  };
}

function referencePlugin(line: ReferenceLine): uPlot.Plugin {
  return {
    hooks: {
      draw: (u) => {
        const ratio = window.devicePixelRatio || 1;
        const y = u.valToPos(line.value, "y", true);
        const { ctx, bbox } = u;
        ctx.save();
        ctx.strokeStyle = resolveColor(line.color);
        ctx.lineWidth = ratio;
        ctx.setLineDash(line.dash.map((d) => d * ratio));
        ctx.beginPath();
        ctx.moveTo(bbox.left, y);
        ctx.lineTo(bbox.left + bbox.width, y);
        ctx.stroke();
        ctx.restore();
      },
    },
  };
}

function chartOptions(props: TimeChartProps, propsRef: { current: TimeChartProps }, width: number): uPlot.Options {
  const gridColor = () => resolveColor("--c-line");
  const textColor = () => resolveColor("--c-muted");
  const font = axisFont();
  // The widths of the time labels at the ends of the shown range (now, before there is one).
  const labelWidths = (...ends: (number | null | undefined)[]) => {
    const times = ends.filter((ms): ms is number => typeof ms === "number" && Number.isFinite(ms));
    return (times.length > 0 ? times : [Date.now()]).map((ms) => textWidth(propsRef.current.timeText(ms), font));
  };
  const axis = (): uPlot.Axis => ({
    font,
    stroke: textColor,
    grid: { stroke: gridColor, dash: [3, 3], width: 1 },
    ticks: { stroke: gridColor, width: 1 },
  });
  const plugins = [tooltip(propsRef)];
  if (props.reference) plugins.push(referencePlugin(props.reference));
  return {
    width,
    height: props.height,
    ms: 1,
    legend: { show: props.legend ?? false, live: false },
    cursor: props.syncKey ? { sync: { key: props.syncKey } } : {},
    scales: { x: { time: true }, y: props.yRange ? { auto: false, range: props.yRange } : { auto: true } },
    // Time ticks as local times of day in the interface's language, as far apart as their text
    // needs ("10:34:09 e pasdites" is long); values as the pages write numbers.
    axes: [
      {
        ...axis(),
        space: (_u, _axis, min, max) => timeTickSpace(labelWidths(min, max)),
        incrs: [...TIME_STEPS],
        values: (_u, splits) => distinctTickLabels(splits.map((ms) => propsRef.current.timeText(ms))),
      },
      { ...axis(), size: 56, values: (_u, splits) => splits.map(axisNumber) },
    ],
    series: [
      {},
      ...props.lines.map((line) => ({
        label: line.label,
        stroke: () => resolveColor(line.color),
        width: 1.6,
        points: { show: false },
        spanGaps: false,
        paths: uPlot.paths.spline?.(),
      })),
    ],
    padding: [null, (u) => timeEdgePadding(labelWidths(u.scales.x?.min, u.scales.x?.max)), null, null],
    plugins,
  };
}

export function TimeChart(props: TimeChartProps) {
  const host = useRef<HTMLDivElement>(null);
  const chart = useRef<uPlot | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const { lines, height, syncKey, yRange, reference, legend } = props;
  // The chart is built anew only when its shape changes, never for new data.
  const shape = JSON.stringify({ lines, height, syncKey, yRange, reference, legend });

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const u = new uPlot(chartOptions(propsRef.current, propsRef, Math.max(el.clientWidth, 100)), propsRef.current.data, el);
    chart.current = u;
    el.dataset.points = String(propsRef.current.data[0].length);
    const resize = new ResizeObserver(() => {
      const width = Math.max(el.clientWidth, 100);
      if (width !== u.width) u.setSize({ width, height: u.height });
    });
    resize.observe(el);
    return () => {
      resize.disconnect();
      u.destroy();
      chart.current = null;
    };
  }, [shape]);

  useEffect(() => {
    const u = chart.current;
    if (!u || u.data === props.data) return;
    u.setData(props.data);
    if (host.current) host.current.dataset.points = String(props.data[0].length);
  }, [props.data]);

  return <div ref={host} className="time-chart" role="img" aria-label={props.label} />;
}
