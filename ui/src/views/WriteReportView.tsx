import { useTranslation } from "react-i18next";
import { Callout } from "../components/Layout";
import { hasText } from "../i18n";
import "./WriteReportView.css";
import { writeReportDetail, writeStatusTone, type WriteReport } from "./writeReport";

/** The outcome of a coding write: the status in its tone, the technical reason and the steps reached. */
export function WriteReportView({ report }: { report: WriteReport }) {
  const { t } = useTranslation();
  const status = String(report.status);
  const text = (key: string, fallback: string) => (hasText(key) ? t(key) : fallback);
  const detail = writeReportDetail(report);
  const steps = Array.isArray(report.steps) ? report.steps : [];
  return (
    <div className="write-report" data-testid="write-report" data-status={status}>
      <Callout tone={writeStatusTone(status)} title={text(`write_status.${status}`, status)}>
        {hasText(`write_status.${status}_body`) && <div>{t(`write_status.${status}_body`)}</div>}
        {detail !== null && (
          <div className="mono write-report-detail">
            {t("common.technical")}: {detail}
          </div>
        )}
        {steps.length > 0 && (
          <ol className="write-steps">
            {steps.map((step, i) => (
              <li key={i}>{text(`write_steps.${step}`, step)}</li>
            ))}
          </ol>
        )}
      </Callout>
    </div>
  );
}
