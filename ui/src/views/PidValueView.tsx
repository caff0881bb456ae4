import { useTranslation } from "react-i18next";
import { useAppStore } from "../frame/store";
import { hex2 } from "../format/format";
import { pidNumberText } from "./pidValue";
import type { PidValue } from "../frame/types";

/** One decoded PID value: a number in the chosen units, the MIL status, or a coded state. */
export function PidValueView({ value }: { value: PidValue }) {
  const { t } = useTranslation();
  const temp = useAppStore((s) => s.temp);
  const dist = useAppStore((s) => s.dist);
  switch (value.type) {
    case "number": {
      const shown = pidNumberText(value.value, value.unit, temp, dist);
      return (
        <span className="mono pid-value">
          {shown.text}
          {shown.unit && <span className="muted"> {shown.unit}</span>}
        </span>
      );
    }
    case "monitor_status":
      return (
        <span className="pid-value">
          {t("pids.mil", { state: t(value.mil_on ? "common.on" : "common.off"), count: value.dtc_count })}
        </span>
      );
    case "enum":
      return (
        <span className="pid-value">
          {value.key === "raw_code" ? "" : t(`pids.enum.${value.key}`)}{" "}
          <span className="mono muted">(0x{hex2(value.raw)})</span>
        </span>
      );
  }
}
