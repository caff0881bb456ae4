// One chart per PID over the samples, all sharing one cursor. Values are the raw numbers.
import { useMemo } from "react";
import type uPlot from "uplot";
import { Card } from "../../components/Layout";
import { useAppStore } from "../../frame/store";
import { formatTime } from "../../format/format";
import { TimeChart } from "../../views/TimeChart";
import { rowColor, sampleMember, type Sample } from "./live";

export interface LiveChartRow {
  pid: number;
  label: string;
  unit: string;
}

const LIVE_CURSOR = "live-data";

export function LiveCharts({ rows, samples }: { rows: readonly LiveChartRow[]; samples: readonly Sample[] }) {
  const lang = useAppStore((s) => s.lang);
  const series = useMemo(() => {
    const times = samples.map((s) => s.t);
    return rows.map(({ pid }) => {
      const member = sampleMember(pid);
      const values = samples.map((s) => (member in s ? s[member] : null));
      return [times, values] as uPlot.AlignedData;
    });
  }, [rows, samples]);

  return (
    <div className="live-charts" data-testid="live-charts">
      {rows.map((row, i) => (
        <Card key={row.pid} title={row.unit ? `${row.label} (${row.unit})` : row.label} className="live-chart-card">
          <TimeChart
            label={row.label}
            lines={[{ label: row.label, color: rowColor(i) }]}
            data={series[i]}
            height={144}
            syncKey={LIVE_CURSOR}
            timeText={(ms) => formatTime(ms, lang)}
          />
        </Card>
      ))}
    </div>
  );
}
